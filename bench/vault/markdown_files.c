/*
 * Walks a folder tree depth first and hands the text of each note file to a visitor, one file at a
 * time. A single Reader travels through the recursion, carrying the visitor, a reusable buffer and
 * the running totals. readVaultWith wraps the walk as a whole program, so a peer supplies only its
 * name, visitor and context.
 */
#include "markdown_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

struct Reader {
    MarkdownFileVisitor visit;
    void* context;
    char* buffer;
    size_t capacity;
    size_t bytes;
    long files;
};

/* The name must be longer than the suffix, whose case is ignored: "a.MD" passes, ".md" alone does
   not. */
static int isNoteFile(const char* name) {
    const size_t length = strlen(name);
    return length > 3 && strcasecmp(name + length - 3, ".md") == 0;
}

static void readNote(struct Reader* reader, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const size_t size = (size_t)info.st_size;
        /* The extra byte gives even an empty first file a buffer, and doubling spares later calls:
           a 1,000-byte file leaves 2,002 bytes, enough for any file up to 2,001. */
        if (size + 1 > reader->capacity) {
            reader->capacity = (size + 1) * 2;
            reader->buffer = realloc(reader->buffer, reader->capacity);
        }
        size_t got = 0;
        /* read may return less than asked, so it repeats until the size is reached; end of file or
           an error stops it early, and the visitor gets what arrived, without a terminating zero. */
        while (got < size) {
            const ssize_t chunk = read(fd, reader->buffer + got, size - got);
            if (chunk <= 0)
                break;
            got += (size_t)chunk;
        }
        reader->visit(reader->buffer, got, reader->context);
        reader->bytes += got;
        reader->files += 1;
    }
    close(fd);
}

static int walk(struct Reader* reader, const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == NULL)
        return -1;
    struct dirent* item;
    while ((item = readdir(dir)) != NULL) {
        /* This also drops "." and "..", which would otherwise send the recursion back into the
           same folders. */
        if (item->d_name[0] == '.')
            continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", folder, item->d_name);
        unsigned char type = item->d_type;
        /* Some filesystems do not report a type with the name, so stat has to tell folders from
           files. */
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (stat(path, &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        /* The result is ignored, so a subfolder that cannot be opened is skipped; only a failure
           on the root reaches the caller. */
        if (type == DT_DIR)
            walk(reader, path);
        else if (type == DT_REG && isNoteFile(item->d_name))
            readNote(reader, path);
    }
    closedir(dir);
    return 0;
}

long visitMarkdownFiles(const char* root, MarkdownFileVisitor visit, void* context, size_t* bytes) {
    struct Reader reader = {visit, context, NULL, 0, 0, 0};
    const int listed = walk(&reader, root);
    free(reader.buffer);
    *bytes = reader.bytes;
    return listed < 0 ? -1 : reader.files;
}

int readVaultWith(int argc, char** argv, const char* name, MarkdownFileVisitor visit, void* context) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    size_t bytes = 0;
    const long files = visitMarkdownFiles(argv[1], visit, context, &bytes);
    if (files < 0) {
        fprintf(stderr, "cannot list %s\n", argv[1]);
        return 1;
    }
    printf("%s: %ld files, %zu bytes\n", name, files, bytes);
    return 0;
}
