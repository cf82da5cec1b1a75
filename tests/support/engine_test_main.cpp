/*
 * Runs the test entry with the command line; its result becomes the exit status.
 */
#include "test_entry.h"

int main(int argc, char **argv)
{
    return mirrow::test::entry::run(argc, argv);
}
