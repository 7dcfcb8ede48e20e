// The frame codec without a stream or a window: what the device lays out and compresses, and
// what the viewer decodes and accepts, byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FrameCodec.h"
#include "FramePayload.h"

namespace {

// Copies an object's raw memory into a vector, so that a struct can be compared with a written-out
// byte list, byte order and any padding included.
std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// A reference stream straight from zlib: the codec's output is compared with it, and the decoder's
// inputs are made from it. Level 0 gives stored blocks, 9 the strongest compression.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data, int level = Z_DEFAULT_COMPRESSION)
{
    // compressBound covers data that does not compress at all, so compress2 cannot run out of
    // room. n goes in as the room and comes back as the stream's length, which the resize below
    // relies on.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(n);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_EQ(Z_OK, compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), level));
    out.resize(n);
    return out;
}

// A 16-bit frame payload whose pixel bytes count up, so any shift or cut shows.
std::vector<uint8_t> Payload(LONG width, LONG height, DWORD sizeImage)
{
    // Rows are padded to whole 32-bit words: 241 pixels are 3856 bits, which round up to 121 words
    // or 484 bytes. The buffer follows this figure and not sizeImage, so a caller can pass 0 there
    // and still get all the pixels.
    const DWORD image = ((width * 16 + 31) / 32) * 4 * height;
    std::vector<uint8_t> p(FRAME_INFO_SIZE + image, 0);
    const BITMAPINFOHEADER h = PlainHeader(width, height, 16, sizeImage);
    std::memcpy(p.data(), &h, sizeof(h));
    for (DWORD i = 0; i < image; ++i)
        p[FRAME_INFO_SIZE + i] = static_cast<uint8_t>(i * 7 + 1);
    return p;
}

// Fails without touching the destination length, so the caller can learn of the failure only from
// the return code.
int FailingCompress(const void*, unsigned char*, unsigned long*, const unsigned char*, unsigned long)
{
    return Z_MEM_ERROR;
}

// zlib's compress, reached only through the context it is given (an int saying 6).
int ZlibThroughContext(const void* context, unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                       unsigned long sourceLen)
{
    // The 6 only proves that the context pointer arrived; it is not handed to zlib as a level.
    // compress uses zlib's default, which is also level 6, so its output can be compared with that
    // of Zlib().
    if (context == nullptr || *static_cast<const int*>(context) != 6)
        return Z_STREAM_ERROR;
    return compress(dest, destLen, source, sourceLen);
}

} // namespace

// Both sizes follow from the section's header: the payload is the 1064-byte info block plus the
// padded rows, and the room is half as much again. For 240 x 320 a row is 480 bytes and the image
// 153600, so the payload is 154664 and the room 231996.
TEST(FrameCodec, DeviceSizesOfACapturedSection)
{
    struct Row {
        LONG width, height;
        DWORD payload, room;
    } rows[] = {
        {240, 320, 154664, 231996},
        {320, 240, 154664, 231996}, // a rotation keeps both buffers
        {241, 320, 1064 + 484 * 320, (1064 + 484 * 320) * 3 / 2},
        {480, 640, 615464, 923196},
        {1, 1, 1068, 1602},
    };
    for (const Row& r : rows) {
        const BITMAPINFOHEADER h = PlainHeader(r.width, r.height, 16, ((r.width * 16 + 31) / 32) * 4 * r.height);
        EXPECT_EQ(r.payload, PayloadBytesOfSection(h)) << r.width << "x" << r.height;
        EXPECT_EQ(r.room, CompressRoomBytes(r.payload)) << r.width << "x" << r.height;
    }
    // Without width and height no pixels are added and the 1064 bytes of the info block remain.
    EXPECT_EQ(FRAME_INFO_SIZE, PayloadBytesOfSection(PlainHeader(0, 0, 16))) << "no bitmap: the empty reply's size";
}

TEST(FrameCodec, PayloadIsTheWholeInfoBlockThenThePixelsUnconverted)
{
    std::vector<uint8_t> info(FRAME_INFO_SIZE);
    // The values wrap after 255 and do not form a valid header. LayOutPayload must copy the block
    // as it is and take the pixel length from its last argument.
    for (size_t i = 0; i < info.size(); ++i)
        info[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> pixels = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};
    std::vector<uint8_t> payload(FRAME_INFO_SIZE + pixels.size() + 4, 0xCC);

    LayOutPayload(payload.data(), info.data(), pixels.data(), static_cast<DWORD>(pixels.size()));

    std::vector<uint8_t> expected = info;
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    expected.insert(expected.end(), 4, 0xCC); // nothing written past the payload
    EXPECT_EQ(expected, payload);
}

TEST(FrameCodec, ReplyHeaderIsTheTagThenBothSizesLittleEndian)
{
    // The compressed size comes first: 0x00012345 is stored as 45 23 01 00, then 154664, which is
    // 0x00025C28, as 28 5C 02 00. The tag in front is 1000, or 0x3E8.
    const FrameReplyHeader reply = MakeReplyHeader(0x00012345, 154664);
    const std::vector<uint8_t> expected = {0xE8, 0x03, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0x28, 0x5C, 0x02, 0x00};
    EXPECT_EQ(expected, Bytes(&reply, sizeof(reply)));
    // A compressed size of 0 still goes with a payload size of 1064, which is 0x428.
    const FrameReplyHeader empty = MakeReplyHeader(0, FRAME_INFO_SIZE);
    EXPECT_EQ((std::vector<uint8_t>{0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x28, 0x04, 0, 0}), Bytes(&empty, sizeof(empty)));
}

// The return value is the stream's length, and 0 stands for a failure, whether the compressor gave
// up or the room was too small.
TEST(FrameCodec, CompressMakesOneDefaultLevelZlibStreamOrReportsNothing)
{
    const std::vector<uint8_t> payload = Payload(240, 320, 153600);
    const DWORD cbPayload = static_cast<DWORD>(payload.size());
    std::vector<uint8_t> room(CompressRoomBytes(cbPayload));

    const int level = 6;
    const DWORD cb = CompressPayload(ZlibThroughContext, &level, room.data(), static_cast<DWORD>(room.size()),
                                     payload.data(), cbPayload);
    // Fatal, because the lines below read the first two bytes and build a range from cb.
    ASSERT_GT(cb, 2u);
    EXPECT_EQ(Zlib(payload), std::vector<uint8_t>(room.begin(), room.begin() + cb)) << "zlib's own compress, level 6";
    // 0x78 means deflate with a 32 KiB window and 0x9C the default level. Together they must be a
    // multiple of 31: 0x789C is 30876, or 31 x 996.
    EXPECT_EQ(0x78, room[0]);
    EXPECT_EQ(0x9C, room[1]);

    EXPECT_EQ(0u, CompressPayload(FailingCompress, &level, room.data(), static_cast<DWORD>(room.size()),
                                  payload.data(), cbPayload));
    // Deflate cannot shrink data much beyond 1000 to 1, so 154664 bytes never fit in 16.
    EXPECT_EQ(0u, CompressPayload(ZlibThroughContext, &level, room.data(), 16, payload.data(), cbPayload))
        << "too little room";
}

// Replies from the fuzzers' catalogue: cut, corrupt and foreign zlib streams.
TEST(FrameCodec, DecompressTakesOnlyWholeZlibStreamsThatFitTheRoom)
{
    // Rows of 32 bytes times 8 make 256 bytes of pixels, so the payload is 1320 bytes. The rooms
    // of 4096 below are ample for it, and a refusal there comes from the stream itself.
    const std::vector<uint8_t> payload = Payload(16, 8, 0);
    const std::vector<uint8_t> z = Zlib(payload);
    std::vector<uint8_t> raw(compressBound(static_cast<uLong>(payload.size())));
    {
        // Raw deflate: the same data without the zlib header and Adler-32.
        z_stream s = {};
        // Negative window bits leave out the header and the checksum. The output has
        // compressBound's room, so a single call with Z_FINISH reaches the end of the stream.
        ASSERT_EQ(Z_OK, deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
        s.next_in = const_cast<Bytef*>(payload.data());
        s.avail_in = static_cast<uInt>(payload.size());
        s.next_out = raw.data();
        s.avail_out = static_cast<uInt>(raw.size());
        ASSERT_EQ(Z_STREAM_END, deflate(&s, Z_FINISH));
        raw.resize(s.total_out);
        deflateEnd(&s);
    }
    // The bytes come in by value, so each call damages its own copy and z stays whole for the
    // other rows.
    auto with = [&](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // The Adler-32 is the last 4 bytes, so dropping 5 also takes the final byte of the compressed
    // data.
    const std::vector<uint8_t> cut(z.begin(), z.end() - 5);
    std::vector<uint8_t> trailing = z;
    trailing.push_back(0);

    // The two changes to the second header byte fail for different reasons: 0x789D is not a
    // multiple of 31, while 0x78BB is (31 x 997) and passes that check, but its 0x20 bit asks for
    // a dictionary.
    struct Row {
        std::string what;
        std::vector<uint8_t> bytes;
        DWORD room;
        bool decodes;
    } rows[] = {
        {"the device's stream", z, static_cast<DWORD>(payload.size()), true},
        {"more room than the payload", z, static_cast<DWORD>(payload.size()) + 100, true},
        {"best compression (another encoder's choice)", Zlib(payload, 9), static_cast<DWORD>(payload.size()), true},
        {"stored blocks", Zlib(payload, 0), static_cast<DWORD>(payload.size()), true},
        {"one byte too little room", z, static_cast<DWORD>(payload.size()) - 1, false},
        {"cut before the Adler-32", cut, static_cast<DWORD>(payload.size()), false},
        {"only the zlib header", std::vector<uint8_t>(z.begin(), z.begin() + 2), 4096, false},
        {"Adler-32 changed", with(z, z.size() - 1, static_cast<uint8_t>(z.back() ^ 1)), 4096, false},
        {"header check bits wrong", with(z, 1, 0x9D), 4096, false},
        {"not deflate", with(z, 0, 0x77), 4096, false},
        {"preset dictionary asked for", with(z, 1, 0xBB), 4096, false},
        {"raw deflate", raw, 4096, false},
        {"gzip wrapper", {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4096, false},
        {"no bytes", {}, 4096, false},
        {"not zlib at all", std::vector<uint8_t>(64, 0xEE), 4096, false},
    };
    for (const Row& r : rows) {
        // The 8 guard bytes lie behind the room the call is told of. They are checked after
        // failures too, when part of the data may already have been written.
        std::vector<uint8_t> dest(r.room + 8, 0xCC);
        // No row yields this length, so the 0 expected after a failure must have been set by the
        // call.
        DWORD length = 12345;
        const bool decoded = DecompressPayload(dest.data(), r.room, r.bytes.data(),
                                               static_cast<DWORD>(r.bytes.size()), length);
        EXPECT_EQ(r.decodes, decoded) << r.what;
        if (r.decodes) {
            EXPECT_EQ(payload.size(), length) << r.what;
            EXPECT_EQ(payload, std::vector<uint8_t>(dest.begin(), dest.begin() + length)) << r.what;
        } else {
            EXPECT_EQ(0u, length) << r.what;
        }
        EXPECT_EQ(std::vector<uint8_t>(8, 0xCC), std::vector<uint8_t>(dest.begin() + r.room, dest.end()))
            << r.what << ": nothing written past the room";
    }
}

// The image the viewer takes from a decoded payload, for every header field and cut length.
TEST(FrameCodec, PayloadImageIsTheHeadersImageWhenThePayloadHoldsIt)
{
    struct Row {
        std::string what;
        BITMAPINFOHEADER header;
        DWORD length;
        DWORD image;
    };
    // Starts from a header that passes unchanged, so a 0 is due to the change alone. The parameter
    // is a plain function pointer, so the lambdas given to it cannot capture anything.
    auto field = [](void (*change)(BITMAPINFOHEADER&)) {
        BITMAPINFOHEADER h = PlainHeader(16, 16, 16);
        change(h);
        return h;
    };
    const DWORD whole = FRAME_INFO_SIZE + 512;
    // An image size of 0 is computed from the header, and any other must match the section: 256
    // and 513 are both refused where 512 is right. The 4097 rows need only 8196 and 16388 bytes,
    // so it is the long side that is refused there, not the amount of data.
    const std::vector<Row> rows = {
        {"the device's frame", PlainHeader(16, 16, 16, 512), whole, 512},
        {"image size left to the reader", PlainHeader(16, 16, 16), whole, 512},
        {"payload longer than the frame", PlainHeader(16, 16, 16), whole + 300, 512},
        {"payload one byte short", PlainHeader(16, 16, 16), whole - 1, 0},
        {"only the info block", PlainHeader(16, 16, 16), FRAME_INFO_SIZE, 0},
        {"cut inside the info block", PlainHeader(16, 16, 16), FRAME_INFO_SIZE - 1, 0},
        {"cut inside the header", PlainHeader(16, 16, 16), 20, 0},
        {"empty", PlainHeader(16, 16, 16), 0, 0},
        {"image size past the section", PlainHeader(16, 16, 16, 513), whole + 1, 0},
        {"bit fields at 16 bits", PlainHeader(16, 16, 16, 0, BI_BITFIELDS), whole, 512},
        {"run-length compressed", PlainHeader(16, 16, 8, 0, BI_RLE8), whole, 0},
        {"8 bits", PlainHeader(16, 16, 8), FRAME_INFO_SIZE + 256, 256},
        {"32 bits", PlainHeader(8, 8, 32), FRAME_INFO_SIZE + 256, 256},
        {"core header size", field([](BITMAPINFOHEADER& h) { h.biSize = 12; }), whole, 0},
        {"version 5 header size", field([](BITMAPINFOHEADER& h) { h.biSize = 124; }), whole, 0},
        {"two planes", field([](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), whole, 0},
        {"depth 7", field([](BITMAPINFOHEADER& h) { h.biBitCount = 7; }), whole, 0},
        {"top-down", field([](BITMAPINFOHEADER& h) { h.biHeight = -16; }), whole, 0},
        {"no width", field([](BITMAPINFOHEADER& h) { h.biWidth = 0; }), whole, 0},
        {"negative width", field([](BITMAPINFOHEADER& h) { h.biWidth = -16; }), whole, 0},
        {"width beyond 31-bit sections", field([](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }), whole, 0},
        {"colours used", field([](BITMAPINFOHEADER& h) { h.biClrUsed = 0xFFFFFFFFu; }), whole, 512},
        {"resolution fields", field([](BITMAPINFOHEADER& h) { h.biXPelsPerMeter = h.biYPelsPerMeter = -1; }), whole,
         512},
        // A few bytes that stand for a large section: the payload must hold all of it.
        {"image size smaller than the section", PlainHeader(16, 16, 16, 256), whole, 0},
        {"12000 x 12000 with a 4-byte image", PlainHeader(12000, 12000, 16, 4), FRAME_INFO_SIZE + 4, 0},
        {"40000 x 3000 with a 4-byte image", PlainHeader(40000, 3000, 16, 4), FRAME_INFO_SIZE + 4, 0},
        // The largest frame, and one pixel more either way (a length is claimed, not held).
        {"4096 x 4096 at 32 bits", PlainHeader(4096, 4096, 32), MAX_FRAME_PAYLOAD_BYTES, MAX_FRAME_IMAGE_BYTES},
        {"4097 wide", PlainHeader(4097, 1, 16), MAX_FRAME_PAYLOAD_BYTES, 0},
        {"4097 tall", PlainHeader(1, 4097, 16), MAX_FRAME_PAYLOAD_BYTES, 0},
        {"4096 x 4096 at 32 bits, cut by a byte", PlainHeader(4096, 4096, 32), MAX_FRAME_PAYLOAD_BYTES - 1, 0},
    };
    for (const Row& r : rows) {
        // At least a whole header, so the copy below stays in bounds for the lengths 20 and 0, and
        // at most 1576 bytes even where a row claims 64 MiB. PayloadImageBytes must therefore
        // judge by the header and the length without reading pixels.
        std::vector<uint8_t> payload(std::max<size_t>(sizeof(BITMAPINFOHEADER), std::min<DWORD>(r.length, whole)), 0);
        std::memcpy(payload.data(), &r.header, sizeof(r.header));
        EXPECT_EQ(r.image, PayloadImageBytes(payload.data(), r.length)) << r.what;
    }
    EXPECT_EQ(0u, PayloadImageBytes(nullptr, whole));
}

// The sizes a reply header may announce before the viewer makes room for them.
TEST(FrameCodec, ReplySizesFitOnlyTheLargestFrameAndZlibsBoundForIt)
{
    const DWORD maxCompressed = MaxFrameCompressedBytes();
    EXPECT_EQ(compressBound(MAX_FRAME_PAYLOAD_BYTES), maxCompressed);
    EXPECT_GT(maxCompressed, MAX_FRAME_PAYLOAD_BYTES) << "room for frames that do not compress";
    EXPECT_EQ(1064u + 67108864u, MAX_FRAME_PAYLOAD_BYTES);
    // One size past its limit is enough for a refusal. Checking the sum would not do: in 32 bits
    // 0xFFFFFFFF + 154664 wraps to 154663, which looks harmless.
    struct Row {
        const char* what;
        DWORD cbCompressed, cbPayload;
        bool fits;
    } rows[] = {
        {"a 240 x 320 frame", 4105, 154664, true},
        {"a compression failure", 0, 154664, true},
        {"nothing at all", 0, 0, true},
        {"the largest frame, not compressible", maxCompressed, MAX_FRAME_PAYLOAD_BYTES, true},
        {"payload one byte beyond", 4105, MAX_FRAME_PAYLOAD_BYTES + 1, false},
        {"compressed one byte beyond", maxCompressed + 1, 154664, false},
        {"a frame padded to 450,000,000 bytes", 438350, 450000000, false},
        {"both sizes huge", 0xFFFFFFFFu, 0xFFFFFFF0u, false},
        {"compressed size huge", 0xFFFFFFFFu, 154664, false},
        {"payload size huge", 4105, 0xFFFFFFFFu, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.fits, ReplySizesFit(MakeReplyHeader(r.cbCompressed, r.cbPayload))) << r.what;
        // The same sizes under another tag must give the same answer, so a true result tells the
        // caller nothing about the tag.
        FrameReplyHeader foreign = MakeReplyHeader(r.cbCompressed, r.cbPayload);
        foreign.dwTag = 999;
        EXPECT_EQ(r.fits, ReplySizesFit(foreign)) << r.what << ": the tag is not looked at";
    }
}
