#pragma once

/* Reading every note file of a vault for the scan benchmark's peers: the `.md` files of the
 * folder and its subfolders, skipping every name that starts with "." (as the scan does). */

#include <stddef.h>

typedef void (*MarkdownFileVisitor)(const char* text, size_t size, void* context);

/* Calls `visit` with the text of every note file below `root`, one after the other, in the order
 * the folders list them. Answers the number of files read, or -1 when `root` cannot be listed;
 * `bytes` receives the bytes read. */
long visitMarkdownFiles(const char* root, MarkdownFileVisitor visit, void* context, size_t* bytes);

/* A peer's whole run for the arguments `DIR`: reads every note file through `visit`, then prints
 * how many files and bytes `name` read. Answers the exit status. */
int readVaultWith(int argc, char** argv, const char* name, MarkdownFileVisitor visit, void* context);
