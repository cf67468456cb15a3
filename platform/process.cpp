#include "platform/process.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

extern char** environ;

int current_process_id() { return int(getpid()); }

int spawn_engine_child(int owner_id, int slot, int* error) {
    char owner_text[16], slot_text[16];
    snprintf(owner_text, sizeof owner_text, "%d", owner_id);
    snprintf(slot_text, sizeof slot_text, "%d", slot);
    char program[] = "/proc/self/exe";
    // The child is this very executable; its name shows the real path in process lists.
    char shown_name[1024];
    const ssize_t length = readlink(program, shown_name, sizeof shown_name - 1);
    shown_name[length > 0 ? length : 0] = 0;
    char child_word[] = "child";
    char* const argv[] = {length > 0 ? shown_name : program, child_word, owner_text, slot_text, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing a child prints may reach the GUI, and a closed descriptor 0..2 would let the next
    // file the child opens take its place, so all three are /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptors the GUI left open without close-on-exec stay out of the child as well.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with the default signal dispositions, whatever this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, program, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0 || pid <= 0) {
        *error = result ? result : ECHILD;
        return 0;
    }
    return int(pid);
}

void terminate_process(int process_id) {
    if (process_id > 0) kill(pid_t(process_id), SIGKILL);
}

void wait_for_process(int process_id) {
    if (process_id <= 0) return;
    while (waitpid(pid_t(process_id), nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool bind_to_parent(int owner_id) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Asked after the request, so a parent that died just before is still noticed.
    return owner_id > 0 && getppid() == pid_t(owner_id);
}

static void (*exit_cleanup)();

static void on_exit_signal(int signal_number) {
    if (exit_cleanup) exit_cleanup();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void install_exit_signal_handlers(void (*cleanup)()) {
    exit_cleanup = cleanup;
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = on_exit_signal;
    sigfillset(&action.sa_mask);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (int s : signals) sigaction(s, &action, nullptr);
}
