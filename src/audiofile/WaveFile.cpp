#include "audiofile/WaveFile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "area/InputFile.h"
#include "audiofile/WaveLayout.h"

namespace {

constexpr std::size_t kHeaderSize = 44;

void putU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xffu);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xffu);
}

}  // namespace

WaveFile::~WaveFile() = default;

bool WaveFile::open(const std::string& path, bool forWriting) {
    if (stream_) return false;
    // A file read is first looked at without blocking: a named pipe or a device in its place
    // would hold the stream's open for ever.
    if (!forWriting) {
        InputFile probe;
        if (!probe.open(path)) return false;
    }
    const auto mode =
        forWriting ? std::ios::out | std::ios::binary | std::ios::trunc : std::ios::in | std::ios::binary;
    auto stream = std::make_unique<std::fstream>(path, mode);
    if (!stream->is_open()) return false;
    stream_ = std::move(stream);
    closable_ = !forWriting;
    dataStart_ = static_cast<std::streamoff>(kHeaderSize);
    return true;
}

bool WaveFile::writeHeader(std::uint32_t frames, const WaveFormat* format) {
    if (!stream_) return false;
    if (format) format_ = *format;

    const std::uint32_t dataSize = static_cast<std::uint32_t>(format_.blockAlign) * frames;
    std::array<std::uint8_t, kHeaderSize> header{};
    std::memcpy(&header[0], "RIFF", 4);
    putU32(&header[4], 36u + dataSize);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    putU32(&header[16], 16u);
    putU16(&header[20], 1u);  // PCM, whatever the format record says
    putU16(&header[22], format_.channels);
    putU32(&header[24], format_.sampleRate);
    putU32(&header[28], format_.byteRate);
    putU16(&header[32], format_.blockAlign);
    putU16(&header[34], format_.bitsPerSample);
    std::memcpy(&header[36], "data", 4);
    putU32(&header[40], dataSize);

    // Patching the sizes after every block keeps the file on disk a complete WAV file of what
    // has been written so far; the stream returns to the end of the data afterwards.
    const std::streampos resume = stream_->tellp();
    stream_->seekp(0);
    stream_->write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    const bool written = static_cast<bool>(*stream_);
    if (resume != std::streampos(-1)) stream_->seekp(resume);
    closable_ = true;
    return written && static_cast<bool>(*stream_);
}

bool WaveFile::writeBytes(const void* bytes, std::size_t count) {
    if (!stream_) return false;
    stream_->write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(*stream_);
}

bool WaveFile::seekToData() {
    if (!stream_) return false;
    stream_->clear();
    stream_->seekg(dataStart_);
    stream_->seekp(dataStart_);
    return static_cast<bool>(*stream_);
}

bool WaveFile::close() {
    if (!stream_ || !closable_) return false;
    stream_->close();
    stream_.reset();
    closable_ = false;
    return true;
}

bool WaveFile::readHeader(WaveFormat* format, std::uint32_t* frames) {
    if (!format || !stream_) return false;
    std::fstream& stream = *stream_;
    stream.clear();
    const std::streampos resume = stream.tellg();

    // The size of the file bounds everything the header claims: a lying or truncated header
    // yields fewer frames, never a huge count that a reader would allocate or loop for.
    stream.seekg(0, std::ios::end);
    const std::streamoff fileSize = stream.tellg();
    if (!stream || fileSize < 0) return false;

    const ByteReader read = [&stream](std::uint64_t offset, void* buffer, std::size_t count) -> std::size_t {
        stream.clear();
        stream.seekg(static_cast<std::streamoff>(offset));
        if (!stream) return 0;
        stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(stream.gcount());
    };
    WaveLayout layout;
    const bool parsed = parseWave(read, static_cast<std::uint64_t>(fileSize), layout).empty();
    stream.clear();
    stream.seekg(resume);
    if (!parsed) return false;

    *format = layout.format;
    if (frames) *frames = static_cast<std::uint32_t>(layout.frames);
    format_ = layout.format;
    dataStart_ = static_cast<std::streamoff>(layout.dataStart);
    return true;
}

bool WaveFile::readBytes(void* buffer, std::size_t count) {
    if (!stream_) return false;
    stream_->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(stream_->gcount()) == count;
}
