/* The near-limit of a vault scan: read every note file and parse it with md4c (tables and
 * strikethrough on), with callbacks that do nothing. */

#include "markdown_files.h"

#include <md4c.h>
#include <stdio.h>

static int ignoreBlock(MD_BLOCKTYPE type, void* detail, void* userdata) {
    (void)type, (void)detail, (void)userdata;
    return 0;
}
static int ignoreSpan(MD_SPANTYPE type, void* detail, void* userdata) {
    (void)type, (void)detail, (void)userdata;
    return 0;
}
static int ignoreText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
    (void)type, (void)text, (void)size, (void)userdata;
    return 0;
}

static void parse(const char* text, size_t size, void* context) {
    const MD_PARSER* parser = context;
    md_parse(text, (MD_SIZE)size, parser, NULL);
}

int main(int argc, char** argv) {
    MD_PARSER parser = {0};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    return readVaultWith(argc, argv, "md4c", parse, &parser);
}
