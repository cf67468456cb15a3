// Registration of the Syzygy table files found in the TBPath directories.
#pragma once

void tb_set_path(const char* path);
