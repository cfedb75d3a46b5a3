/* The yardstick for batch's speed: a plain C program that reads lines already
   written (the tool's own output, saved) and writes them to standard output
   again, one fwrite a line into a 64 KiB buffer. What batch does beyond it is
   reading the requests, planning and formatting.
   Usage: plain_lines FILE */
#define _POSIX_C_SOURCE 200809L /* getline */
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

enum { BUFFER_SIZE = 64 * 1024 };

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: plain_lines FILE\n", stderr);
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (in == NULL) {
        perror(argv[1]);
        return 2;
    }
    static char input_buffer[BUFFER_SIZE];
    static char output_buffer[BUFFER_SIZE];
    if (setvbuf(in, input_buffer, _IOFBF, sizeof input_buffer) != 0 ||
        setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer) != 0) {
        return 101;
    }
    char *line = NULL;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = getline(&line, &capacity, in)) > 0) {
        if (fwrite(line, 1, (size_t)length, stdout) != (size_t)length) {
            return 101;
        }
    }
    free(line);
    if (ferror(in)) {
        perror(argv[1]);
        return 2;
    }
    return fflush(stdout) == 0 ? 0 : 101;
}
