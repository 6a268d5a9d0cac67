/* A vault scan's other peer: read every note file and build cmark-gfm's syntax tree with the
 * table and strikethrough extensions. */

#include "markdown_files.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <stdio.h>

struct Extensions {
    cmark_syntax_extension* table;
    cmark_syntax_extension* strikethrough;
};

static void parse(const char* text, size_t size, void* context) {
    const struct Extensions* extensions = context;
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, extensions->table);
    cmark_parser_attach_syntax_extension(parser, extensions->strikethrough);
    cmark_parser_feed(parser, text, size);
    cmark_node_free(cmark_parser_finish(parser));
    cmark_parser_free(parser);
}

int main(int argc, char** argv) {
    cmark_gfm_core_extensions_ensure_registered();
    struct Extensions extensions = {cmark_find_syntax_extension("table"),
                                    cmark_find_syntax_extension("strikethrough")};
    return readVaultWith(argc, argv, "cmark-gfm", parse, &extensions);
}
