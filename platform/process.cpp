#include "platform/process.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

int current_process_id() { return int(getpid()); }

// This process's argv[0] as the kernel holds it, cut to fit; empty when it has none.
static void own_argument_zero(char* text, size_t size) {
    text[0] = 0;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t length;
    while ((length = read(fd, text, size - 1)) < 0 && errno == EINTR) {
    }
    close(fd);
    text[length > 0 ? length : 0] = 0;
}

void take_program_name(const char* argument_zero) {
    if (!argument_zero) return;
    const char* base = strrchr(argument_zero, '/');
    base = base ? base + 1 : argument_zero;
    // The kernel keeps the first 15 characters, as it does for a name taken at exec.
    if (*base) prctl(PR_SET_NAME, base);
}

int spawn_engine_child(int owner_id, int slot, int* error) {
    char owner_text[16], slot_text[16];
    snprintf(owner_text, sizeof owner_text, "%d", owner_id);
    snprintf(slot_text, sizeof slot_text, "%d", slot);
    // The child runs this very file through /proc/self/exe (a path could meanwhile name a
    // rebuilt program with another layout), but carries this process's own argv[0], from which
    // it takes its process name, so that process lists and name lookups find it beside us.
    char program[] = "/proc/self/exe";
    char own_name[1024];
    own_argument_zero(own_name, sizeof own_name);
    char child_word[] = "child";
    char* const argv[] = {own_name[0] ? own_name : program, child_word, owner_text, slot_text, nullptr};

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
