// The recorder's ring between the audio thread and the disk: what goes in comes out in order and
// unchanged, a block that does not fit is refused (never half written), and a spool that records
// through it writes exactly what was appended, or says that the take was lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audiofile/SampleSpool.h"
#include "audiofile/SpoolRing.h"
#include "support/FileFaults.h"
#include "support/ScratchDirectory.h"

namespace {

std::vector<double> doublesInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A signal whose every sample differs from its neighbours and is not a round number.
std::vector<double> ramp(std::size_t count) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = 1e-3 * static_cast<double>(i) + 1.0 / 3.0;
    return values;
}

}  // namespace

TEST(SpoolRingTest, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    SpoolRing ring(6);  // rounded up to 8
    ASSERT_EQ(ring.capacity(), 8u);
    const std::vector<double> in = ramp(40);
    std::vector<double> out;
    std::size_t pushed = 0;
    double block[8];
    // Blocks of 5 into a ring of 8: every other push finds only 3 free and is refused whole.
    while (pushed + 5 <= in.size()) {
        ASSERT_TRUE(ring.push(in.data() + pushed, 5, 1.0));
        pushed += 5;
        EXPECT_FALSE(ring.push(in.data() + pushed, 5, 1.0));
        EXPECT_EQ(ring.size(), 5u) << "a refused block left part of itself behind";
        const std::size_t n = ring.pop(block, 3);  // drain in other sizes than were pushed
        out.insert(out.end(), block, block + n);
        const std::size_t m = ring.pop(block, 8);
        out.insert(out.end(), block, block + m);
        EXPECT_EQ(n + m, 5u);
    }
    EXPECT_EQ(out, in);
    EXPECT_EQ(ring.pop(block, 8), 0u);
    // The gain is applied on the way in.
    const double half[] = {0.5, -0.25};
    ASSERT_TRUE(ring.push(half, 2, 2.0));
    ASSERT_EQ(ring.pop(block, 8), 2u);
    EXPECT_EQ(block[0], 1.0);
    EXPECT_EQ(block[1], -0.5);
}

// One thread pushes, another pops, as the audio thread and the writer do (run under TSan in CI).
TEST(SpoolRingTest, AProducerAndAConsumerOnTwoThreadsLoseAndReorderNothing) {
    SpoolRing ring(1024);
    constexpr std::size_t total = 400000;
    std::vector<double> received;
    received.reserve(total);
    std::thread consumer([&] {
        double block[300];
        while (received.size() < total) {
            const std::size_t n = ring.pop(block, std::size(block));
            received.insert(received.end(), block, block + n);
            if (n == 0) std::this_thread::yield();
        }
    });
    std::size_t refused = 0;
    double block[37];
    for (std::size_t sent = 0; sent < total;) {
        const std::size_t n = std::min<std::size_t>(std::size(block), total - sent);
        for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<double>(sent + i);
        if (ring.push(block, n, 1.0)) {
            sent += n;
        } else {
            ++refused;
            std::this_thread::yield();
        }
    }
    consumer.join();
    ASSERT_EQ(received.size(), total);
    for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(received[i], static_cast<double>(i)) << "at " << i;
}

class SpoolWriterThreadTest : public ScratchDirectoryTest {};

// The scratch file the writer thread makes holds every appended sample, bit for bit and in order,
// however the appends were cut; the WAV file then follows as without the thread.
TEST_F(SpoolWriterThreadTest, TheScratchFileHoldsExactlyWhatWasAppended) {
    const std::vector<double> samples = ramp(300000);
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "out.wav";
    ASSERT_TRUE(spool.openTemp());
    // A ring that holds the whole take: the writer drains it meanwhile, but is never needed in
    // time (that is the next test's subject).
    ASSERT_TRUE(spool.startWriterThread(samples.size()));
    EXPECT_FALSE(spool.startWriterThread(samples.size())) << "a second writer on the same file";
    std::size_t done = 0;
    for (std::size_t step = 1; done < samples.size(); step = step % 700 + 13) {
        const std::size_t n = std::min(step, samples.size() - done);
        ASSERT_TRUE(spool.append(samples.data() + done, n)) << "at " << done;
        done += n;
    }
    ASSERT_TRUE(spool.closeTemp());
    EXPECT_FALSE(spool.lost());
    EXPECT_FALSE(spool.failed());
    EXPECT_EQ(spool.framesKept(), samples.size());
    EXPECT_EQ(doublesInFile(spool.tempName()), samples);
    EXPECT_TRUE(spool.finalise(44100)) << spool.problem();
    EXPECT_EQ(std::filesystem::file_size("out.wav"), 44u + 2u * samples.size());
}

// A writer that falls behind loses the take: said in words, no file written, the old one kept,
// and the spool records again after a new openTemp.
TEST_F(SpoolWriterThreadTest, AWriterThatFallsBehindLosesTheTakeAndSaysSo) {
    scratch.writeFile("out.wav", "the good old take");
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "out.wav";
    ASSERT_TRUE(spool.openTemp());
    ASSERT_TRUE(spool.startWriterThread(4096));
    const std::vector<double> samples = ramp(10000);
    EXPECT_TRUE(spool.append(samples.data(), 100));
    // More than the ring holds at once: as if the writer had stalled for that long.
    EXPECT_FALSE(spool.append(samples.data() + 100, 5000));
    EXPECT_TRUE(spool.lost());
    EXPECT_FALSE(spool.append(samples.data() + 5100, 10)) << "appends after a gap were kept";
    ASSERT_TRUE(spool.closeTemp());
    EXPECT_FALSE(spool.finalise(1000));
    EXPECT_NE(spool.problem().find("the disk fell more than 4.1 s behind the sound at 0.1 s"),
              std::string::npos)
        << spool.problem();
    EXPECT_EQ(textOf("out.wav"), "the good old take");

    ASSERT_TRUE(spool.openTemp());
    ASSERT_TRUE(spool.startWriterThread(4096));
    EXPECT_TRUE(spool.append(samples.data(), 1000));
    ASSERT_TRUE(spool.closeTemp());
    EXPECT_FALSE(spool.lost());
    EXPECT_EQ(doublesInFile(spool.tempName()), std::vector<double>(samples.begin(), samples.begin() + 1000));
    EXPECT_TRUE(spool.finalise(1000)) << spool.problem();
}

// A producer far ahead of real time (a sink without a clock pulls the sound as fast as it is
// made) finds the ring full long before the writer catches up: told the take's rate, it waits for
// the writer and the take is kept whole, in order, however the appends were cut. Rates from one
// where the take runs minutes ahead to one where it is only a few ring lengths ahead.
TEST_F(SpoolWriterThreadTest, AProducerFarAheadOfRealTimeWaitsForTheWriterAndKeepsTheTake) {
    const std::vector<double> samples = ramp(400000);
    for (std::uint32_t rate : {1000u, 44100u}) {
        SCOPED_TRACE(rate);
        SampleSpool spool(SampleSpool::Mode::Record);
        spool.fileName = "out.wav";
        ASSERT_TRUE(spool.openTemp());
        ASSERT_TRUE(spool.startWriterThread(4096, rate));
        std::size_t done = 0;
        for (std::size_t step = 1; done < samples.size(); step = step % 1500 + 7) {
            const std::size_t n = std::min(step, samples.size() - done);
            ASSERT_TRUE(spool.append(samples.data() + done, n)) << "at " << done;
            done += n;
        }
        ASSERT_TRUE(spool.closeTemp());
        EXPECT_FALSE(spool.lost());
        EXPECT_EQ(spool.framesKept(), samples.size());
        EXPECT_EQ(doublesInFile(spool.tempName()), samples);
        EXPECT_TRUE(spool.finalise(rate)) << spool.problem();
    }
}

// A write the writer thread cannot make (a full disk) reaches the audio thread's appends, which
// stop, and the words after the take; the old file stays.
TEST_F(SpoolWriterThreadTest, AFailedWriteOnTheWriterThreadSpoilsTheTakeAndSaysWhy) {
    scratch.writeFile("out.wav", "the good old take");
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "out.wav";
    const std::vector<double> samples = ramp(200000);
    std::optional<FileSizeLimit> limit(std::in_place, 100000);
    ASSERT_TRUE(spool.openTemp());
    ASSERT_TRUE(spool.startWriterThread(1 << 18));
    EXPECT_TRUE(spool.append(samples.data(), samples.size()));
    spool.closeTemp();
    limit.reset();
    EXPECT_TRUE(spool.failed());
    EXPECT_FALSE(spool.lost());
    EXPECT_FALSE(spool.finalise(44100));
    EXPECT_NE(spool.problem().find("File too large"), std::string::npos) << spool.problem();
    EXPECT_EQ(textOf("out.wav"), "the good old take");
}
