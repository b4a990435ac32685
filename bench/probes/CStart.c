/* The floor of a program's start: a C program that prints one line, as --version does. */
#include <stdio.h>

int main(void)
{
    puts("quorvant-cli 0.1.0");
    return 0;
}
