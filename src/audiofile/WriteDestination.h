#pragma once

#include <filesystem>
#include <string>

// What a file name the user gave for writing leads to, found without opening anything (so a
// named pipe with no reader cannot hold us) and without following a link further than the
// kernel would. It decides how a new file may reach that place:
//  - Absent, RegularFile: a new file is put there atomically (AtomicFile).
//  - LinkToRegularFile: a symbolic link (or a chain of them) to a regular file. The file the link
//    points at is what gets replaced, atomically, in its own folder; the link stays as it was, as
//    with any editor or shell. A link is never replaced by our file.
//  - Stream: a pipe, a terminal or another character device, or an open descriptor (/dev/stdout,
//    /dev/fd/N, /proc/self/fd/N and links to them), whatever is behind it. These are written
//    through: opened without creating or truncating anything, and every write checked. They are
//    never replaced: renaming a file over /dev/stdout would replace the link, not write the output.
//  - Refused: a folder, a link that leads nowhere (a descriptor that is not open), a link loop, a
//    block device or socket, or another program's open file; reason() says why in plain words.
struct WriteDestination {
    enum class Kind { Absent, RegularFile, LinkToRegularFile, Stream, Refused };

    Kind kind = Kind::Refused;
    std::filesystem::path path;    // as given
    std::filesystem::path target;  // Absent, RegularFile, LinkToRegularFile: the file to replace
    std::string reason;            // Refused: what stands in the way, one line
    // Stream: the descriptor of this process the name leads to (/dev/stdout is 1), or -1 when the
    // stream is opened through its name (a pipe, a terminal, /dev/null).
    int descriptor = -1;
    // Stream: what it is in words ("a pipe", "a terminal or device", "an open descriptor").
    std::string what;
    // Stream: the place behind an open descriptor is a regular file (e.g. stdout redirected).
    bool descriptorIsFile = false;

    bool writesThrough() const { return kind == Kind::Stream; }
    bool replaceable() const {
        return kind == Kind::Absent || kind == Kind::RegularFile || kind == Kind::LinkToRegularFile;
    }
    bool refused() const { return kind == Kind::Refused; }

    static WriteDestination inspect(const std::filesystem::path& path);

    // Opens a Stream for writing: our own descriptor is duplicated; a name is opened without
    // O_CREAT or O_TRUNC and without blocking (a pipe nobody reads gives ENXIO, which the caller
    // may wait on); the descriptor is then made blocking. -1 with errno set on failure.
    int openStream() const;
};
