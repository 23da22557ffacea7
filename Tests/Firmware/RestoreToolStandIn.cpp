// A stand-in for Debian's idevicerestore in the tests: it writes the
// arguments it was given to $STANDIN_ARGS, prints progress as the real tool
// does with --plain-progress, then ends as $STANDIN_MODE says:
//   success   the whole run, then "DONE", exit 0
//   failure   part of the run, then the tool's own error line, exit 255
//   hang      part of the run, then nothing more (SIGTERM ends it)
//   stubborn  as hang, but it ignores SIGTERM (only a kill ends it)
//   garbage   binary noise and an endless line, exit 0 without "DONE"
//   signal    part of the run, then death by SIGSEGV
//   quiet     exits 0 with no output at all

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void step(int number, int parts)
{
    for (int i = 0; i <= parts; ++i) {
        std::printf("progress: %u %f\n", number, double(i) / parts);
        std::fflush(stdout);
    }
}

void firstSteps()
{
    std::printf("Found device in Recovery mode\nIdentified device as n69uap, iPhone8,4\n");
    step(0, 1);
    step(1, 4);
    std::printf("Sending iBEC (1047856 bytes)...\n");
    step(7, 2);
    step(2, 10);
}

[[noreturn]] void waitForever()
{
    for (;;)
        pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *path = std::getenv("STANDIN_ARGS")) {
        if (FILE *file = std::fopen(path, "w")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fclose(file);
        }
    }
    const char *mode = std::getenv("STANDIN_MODE");
    mode = mode ? mode : "success";
    if (std::strcmp(mode, "quiet") == 0)
        return 0;
    if (std::strcmp(mode, "garbage") == 0) {
        const char noise[] = "\x01\x02\xff\xfe progress: 9 x \x1b[31m";
        for (int i = 0; i < 1000; ++i)
            std::fwrite(noise, 1, sizeof noise - 1, stdout);
        for (int i = 0; i < 100000; ++i)
            std::fputs("AAAAAAAAAA", stdout); // a megabyte with no end of line
        std::printf("\nprogress: 2 7.5\nprogress: -1 0.5\n");
        return 0;
    }
    firstSteps();
    if (std::strcmp(mode, "failure") == 0) {
        std::printf("ERROR: Unable to send TSS request\nERROR: Unable to get SHSH blobs for this device\n");
        std::fflush(stdout);
        return 255;
    }
    if (std::strcmp(mode, "stubborn") == 0) {
        std::signal(SIGTERM, SIG_IGN);
        waitForever();
    }
    if (std::strcmp(mode, "hang") == 0)
        waitForever();
    if (std::strcmp(mode, "signal") == 0) {
        std::fflush(stdout);
        std::raise(SIGSEGV);
    }
    step(3, 4);
    step(4, 2);
    step(5, 2);
    step(6, 1);
    std::printf("Status: Restore Finished\nCleaning up...\nDONE\n");
    return 0;
}
