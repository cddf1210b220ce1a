// Loaded into the game with LD_PRELOAD: a machine at its limit of processes,
// where neither fork nor posix_spawn can start one. (A limit of processes
// does not hold for root, who runs the suite in CI.)

#include <cerrno>
#include <spawn.h>
#include <unistd.h>

extern "C" {

pid_t fork()
{
    errno = EAGAIN;
    return -1;
}

int posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                char* const[])
{
    return EAGAIN;
}

int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                 char* const[])
{
    return EAGAIN;
}
}
