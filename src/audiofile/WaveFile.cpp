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

std::uint64_t WaveFile::maxFrames(std::uint16_t blockAlign) {
    // The RIFF size (36 + data bytes) is the larger of the two 32-bit fields.
    if (blockAlign == 0) return 0;
    return (std::uint64_t{0xffffffffu} - 36u) / blockAlign;
}

bool WaveFile::encodeHeader(const WaveFormat& format, std::uint64_t frames, Header& header) {
    if (format.blockAlign == 0 ? frames != 0 : frames > maxFrames(format.blockAlign)) return false;
    const auto dataSize = static_cast<std::uint32_t>(format.blockAlign * frames);
    Header bytes{};
    std::memcpy(&bytes[0], "RIFF", 4);
    putU32(&bytes[4], 36u + dataSize);
    std::memcpy(&bytes[8], "WAVE", 4);
    std::memcpy(&bytes[12], "fmt ", 4);
    putU32(&bytes[16], 16u);
    putU16(&bytes[20], 1u);  // PCM, whatever the format record says
    putU16(&bytes[22], format.channels);
    putU32(&bytes[24], format.sampleRate);
    putU32(&bytes[28], format.byteRate);
    putU16(&bytes[32], format.blockAlign);
    putU16(&bytes[34], format.bitsPerSample);
    std::memcpy(&bytes[36], "data", 4);
    putU32(&bytes[40], dataSize);
    header = bytes;
    return true;
}

bool WaveFile::writeHeader(std::uint32_t frames, const WaveFormat* format) {
    if (!stream_) return false;
    if (format) format_ = *format;

    Header header{};
    if (!encodeHeader(format_, frames, header)) return false;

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
