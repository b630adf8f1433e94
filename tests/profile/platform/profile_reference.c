/* A Win32 program that answers profile queries through GetPrivateProfileStringA and
 * WritePrivateProfileStringA, for comparing the profile store with them.
 *
 * Each line of standard input is one query, its fields separated by tabs:
 *   R <file> <section> <key>          the value, read with a buffer of 1024 bytes
 *   W <file> <section> <key> <value>  1 when the write succeeded, else 0
 * Fields escape a backslash as \\, a tab as \t and any byte as \xHH. Each answer is one
 * line of standard output, with the bytes below 32 and from 127 as \xHH and a
 * backslash as \\. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

enum { kFields = 5 };

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

/* Undoes the escapes of a field in place. */
static void unescape(char* s) {
    char* out = s;
    while (*s) {
        if (*s != '\\' || !s[1]) {
            *out++ = *s++;
        } else if (s[1] == 't') {
            *out++ = '\t';
            s += 2;
        } else if (s[1] == 'x' && s[2] && s[3]) {
            *out++ = (char)(hexDigit(s[2]) * 16 + hexDigit(s[3]));
            s += 4;
        } else {
            *out++ = s[1];
            s += 2;
        }
    }
    *out = 0;
}

static void printEscaped(const char* s, DWORD length) {
    for (DWORD i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)s[i];
        if (c == '\\') fputs("\\\\", stdout);
        else if (c < 32 || c >= 127) printf("\\x%02x", c);
        else putchar(c);
    }
    putchar('\n');
}

int main(void) {
    static char line[1 << 20];
    char value[1024];
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    while (fgets(line, sizeof line, stdin)) {
        char* field[kFields] = {0};
        int count = 0;
        line[strcspn(line, "\n")] = 0;
        for (char* p = line; p && count < kFields; ++count) {
            field[count] = p;
            p = strchr(p, '\t');
            if (p) *p++ = 0;
        }
        for (int i = 0; i < count; ++i) unescape(field[i]);
        if (count == 4 && strcmp(field[0], "R") == 0) {
            const DWORD length =
                GetPrivateProfileStringA(field[2], field[3], "", value, sizeof value, field[1]);
            printEscaped(value, length);
        } else if (count == 5 && strcmp(field[0], "W") == 0) {
            puts(WritePrivateProfileStringA(field[2], field[3], field[4], field[1]) ? "1" : "0");
        } else {
            puts("?");
        }
    }
    return 0;
}
