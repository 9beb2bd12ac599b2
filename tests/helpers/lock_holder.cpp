// Holds an exclusive flock on a file from a second process, for the instance-lock tests.
// Usage: lock_holder <lock file>. Prints "locked" once it holds the lock (or "busy" and exits 1
// when someone else does), then keeps it until a line or end of input arrives on stdin.
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: lock_holder <lock file>\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        return 2;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::puts("busy");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
    ::close(fd);
    return 0;
}
