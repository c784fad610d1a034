// The worker link's packets as bytes: sizes and order on the wire, the parameter accessors, and
// the refusal of malformed or oversized input before anything is allocated for it.
#include "render/encode/slv_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/io/memory_stream.h"
#include "render/encode/slv_process_manager.h"

namespace {

using namespace mge::slv;

using Bytes = std::vector<std::uint8_t>;

// Each call makes a new stream, so no bytes carry over from one packet to the next.
peru::P<peru::CMemoryIOStream> memory()
{
    return peru::adoptPtr(new peru::CMemoryIOStream());
}

// Serialises through writePacket, the same function the link uses, so sizes and bytes compared in
// the tests are those on the wire.
Bytes bytesOf(const IDataPacket& packet)
{
    peru::P<peru::CMemoryIOStream> stream = memory();
    writePacket(*stream, packet);
    Bytes bytes(static_cast<std::size_t>(stream->getSize()));
    // Writing leaves the position at the end; without the rewind readFully would find nothing to
    // read.
    stream->seekFromStart(0);
    stream->readFully(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return bytes;
}

// Builds the expected bytes by hand, lowest byte first, without the writer under test: 3 becomes
// 03 00 00 00 and -5 becomes FB FF FF FF. The value is made unsigned before the shift so that
// negative lengths shift in a defined way.
void appendInt(Bytes& bytes, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// A text is its length in bytes as four bytes, then the bytes with no terminator, so "CAckPacket"
// takes 4 + 10 = 14.
void appendText(Bytes& bytes, const std::string& text)
{
    appendInt(bytes, static_cast<std::int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The counterpart of bytesOf: hand-made bytes go through readPacket, and whatever it throws
// reaches the caller.
peru::P<IDataPacket> parse(const Bytes& bytes)
{
    peru::P<peru::CMemoryIOStream> stream = memory();
    stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream->seekFromStart(0);
    return readPacket(*stream);
}

// Returns the text of the protocol error that parsing raises, or "no error" if a packet came out.
// Only CSlvError is caught, so a plain stream error escapes and fails the test instead of passing
// for a refusal.
std::string slvErrorOf(const Bytes& bytes)
{
    try {
        parse(bytes);
    } catch (const CSlvError& error) {
        EXPECT_EQ(error.getType().str(), "mge_slv error");
        return error.getText().str();
    }
    return "no error";
}

TEST(SlvPackets, SizesAndParameterOrderOnTheWire)
{
    // An ack is nothing but its type name: 4 + 10 bytes.
    EXPECT_EQ(bytesOf(CAckPacket()).size(), 14u);
    // Name 4 + 19, id 4 and parameter count 4 make 31; a call without parameters still carries its
    // zero count.
    EXPECT_EQ(bytesOf(CFunctionCallPacket(kRun)).size(), 31u);

    CFunctionCallPacket call(kCreateFfmpegBuilder);
    call.setString(peru::String("temppathuri"), peru::String("file:///tmp/"));
    call.setBool(peru::String("twopassencoding"), true);
    call.setString(peru::String("nvxformatname"), peru::String("mux.avi"));
    call.setInt(peru::String("outputfileuri"), 3);
    call.setString(peru::String("outputfileuri"), peru::String("file:///out.avi")); // the last value stays
    Bytes expected;
    appendText(expected, "CFunctionCallPacket");
    // The id goes out as a plain number, so this pins kCreateFfmpegBuilder to 3; renumbering it
    // would break the link with a worker built earlier.
    appendInt(expected, 3);
    // Five setter calls but four names, because outputfileuri was set twice.
    appendInt(expected, 4);
    // Parameters go out sorted by name, not in the order they were set: temppathuri was set first
    // and comes third. Every value travels as text, so true is "1".
    const std::pair<const char*, const char*> params[] = {{"nvxformatname", "mux.avi"},
                                                          {"outputfileuri", "file:///out.avi"},
                                                          {"temppathuri", "file:///tmp/"},
                                                          {"twopassencoding", "1"}};
    for (const auto& [name, value] : params) {
        appendText(expected, name);
        appendText(expected, value);
    }
    EXPECT_EQ(bytesOf(call), expected);

    // And back: a later pair of the same name replaces an earlier one.
    Bytes twice;
    appendText(twice, "CFunctionCallPacket");
    appendInt(twice, kResult);
    appendInt(twice, 2);
    appendText(twice, "intresult");
    appendText(twice, "4");
    appendText(twice, "intresult");
    appendText(twice, "9");
    peru::P<IDataPacket> read = parse(twice);
    // The cast pointer refers to the packet that read holds, so read has to stay alive while
    // result is used.
    auto* result = peru::interfaceCast<CFunctionCallPacket>(read.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getId(), kResult);
    // The count on the wire was 2, yet one entry is left, holding the later value.
    EXPECT_EQ(result->getParameters().size(), 1u);
    EXPECT_EQ(result->getInt(peru::String("intresult")), 9);
}

TEST(SlvPackets, AccessorsReadMissingOrMalformedValuesAsZero)
{
    CFunctionCallPacket call;
    EXPECT_EQ(call.getId(), 0);
    // The name is present but its text is no number; getInt and getDouble below both turn it into
    // zero rather than throw. A caller therefore can't tell a bad value from a real 0.
    call.setString(peru::String("intresult"), peru::String("abc"));
    // 2.25 is exact in binary, so its way through text and back loses nothing.
    call.setDouble(peru::String("timestamp"), 2.25);
    EXPECT_EQ(call.getInt(peru::String("intresult")), 0);
    EXPECT_EQ(call.getInt(peru::String("missing")), 0);
    EXPECT_TRUE(call.getString(peru::String("missing")).isEmpty());
    EXPECT_DOUBLE_EQ(call.getDouble(peru::String("timestamp")), 2.25);
    EXPECT_DOUBLE_EQ(call.getDouble(peru::String("intresult")), 0.0);
}

TEST(SlvPackets, EveryTypeRoundTripsAndRendersItself)
{
    // The last two letters take two bytes each in UTF-8, six bytes for four letters, which shows
    // that the length written counts bytes and not characters.
    CStringPacket text(peru::String(std::string("gr\xc3\xbc\xc3\x9f")));
    peru::P<IDataPacket> readText = parse(bytesOf(text));
    EXPECT_EQ(readText->toString().str(), "<CStringPacket>gr\xc3\xbc\xc3\x9f</CStringPacket>");
    EXPECT_EQ(parse(bytesOf(CAckPacket()))->toString().str(), "<CAckPacket />");

    CBouncePacket bounce;
    bounce.setData({1, 2, 3});
    peru::P<IDataPacket> readBounce = parse(bytesOf(bounce));
    EXPECT_EQ(peru::interfaceCast<CBouncePacket>(readBounce.get())->getData(), (Bytes{1, 2, 3}));
    EXPECT_EQ(readBounce->toString().str(), "<bounce length=\"3\" />");

    CFunctionCallPacket call(kProgress);
    call.setInt(peru::String("encoderlistenerid"), 0);
    // The rendering gives the call's numeric id, so kProgress appears as 12.
    EXPECT_EQ(parse(bytesOf(call))->toString().str(), "<CFunctionCallPacket type=\"12\">\n"
                                                      "  <parameters>\n"
                                                      "    <param>\n"
                                                      "      <name>encoderlistenerid</name>\n"
                                                      "      <value>0</value>\n"
                                                      "    </param>\n"
                                                      "  </parameters>\n"
                                                      "</CFunctionCallPacket>");
}

TEST(SlvPackets, MalformedInputIsRefused)
{
    // The smallest complete call: type name, id and a parameter count of zero.
    auto callWithId = [](std::int32_t id) {
        Bytes bytes;
        appendText(bytes, "CFunctionCallPacket");
        appendInt(bytes, id);
        appendInt(bytes, 0);
        return bytes;
    };
    // 14 is the highest id accepted, so 15 and -1 lie just outside the range on either side.
    EXPECT_EQ(slvErrorOf(callWithId(15)), "invalid function call id: 15");
    EXPECT_EQ(slvErrorOf(callWithId(-1)), "invalid function call id: -1");
    EXPECT_NO_THROW(parse(callWithId(14)));

    Bytes unknown;
    appendText(unknown, "CNoPacket");
    EXPECT_EQ(slvErrorOf(unknown), "Could not create mge_slv packet with type: CNoPacket");

    // Lengths of the type name, of a parameter and of a bounce: negative, and above 64 MiB.
    for (std::int32_t length : {-1, (64 << 20) + 1, 0x7fffffff}) {
        // Only the length is written and no text follows. Getting the length error, not the
        // stream's, shows that the check comes before any reading of the text.
        Bytes name;
        appendInt(name, length);
        EXPECT_EQ(slvErrorOf(name), "String length invalid") << length;

        Bytes parameter = callWithId(kResult);
        // Cuts off the zero count so that a count of 1 can take its place; the bad length then
        // stands where the first parameter's name begins.
        parameter.resize(parameter.size() - 4);
        appendInt(parameter, 1);
        appendInt(parameter, length);
        EXPECT_EQ(slvErrorOf(parameter), "String length invalid") << length;
    }
    Bytes bounce;
    appendText(bounce, "CBouncePacket");
    // One byte above the limit of 67108864, again with no data behind it.
    appendInt(bounce, (64 << 20) + 1);
    EXPECT_EQ(slvErrorOf(bounce), "Bounce length invalid");

    // A packet cut anywhere ends in the stream's error, never in a packet.
    CFunctionCallPacket whole(kPicture);
    whole.setString(peru::String("imagetype"), peru::String("IRGBImage"));
    // 31 bytes for the bare call plus 13 each for name and value make 57, so the loop tries every
    // cut from 0 to 56.
    const Bytes full = bytesOf(whole);
    for (std::size_t cut = 0; cut < full.size(); ++cut)
        EXPECT_THROW(parse(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut))), peru::CException)
            << cut;

    Bytes emptyBounce;
    appendText(emptyBounce, "CBouncePacket");
    // Unlike a text, a bounce with a negative length is no error and reads as an empty one.
    appendInt(emptyBounce, -5);
    EXPECT_TRUE(peru::interfaceCast<CBouncePacket>(parse(emptyBounce).get())->getData().empty());
}

TEST(SlvPackets, PictureHeadersAreCheckedBeforeAllocation)
{
    struct Case
    {
        std::int32_t width;
        std::int32_t height;
        bool yuv;
        bool valid;
    };
    // The limit is 64 MiB of pixel data. RGB takes four bytes a pixel, so 4096 x 4096 fills it
    // exactly and one more column is too much. For YUV, 8192 x 5461 is 44736512 bytes of luma and
    // two chroma planes of 4096 x 2731, together exactly 67108864. 70000 x 70000 is a product that
    // no longer fits 32 bits.
    const Case cases[] = {
        {70000, 70000, false, false}, {70000, 70000, true, false}, {0, 10, false, false},      {10, 0, true, false},
        {-4, 4, true, false},         {4096, 4096, false, true},   {4097, 4096, false, false}, {8192, 5461, true, true},
        {8192, 5462, true, false},    {1, 1, true, true},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_NO_THROW(checkPictureSize(c.width, c.height, c.yuv)) << c.width << " x " << c.height;
            continue;
        }
        try {
            checkPictureSize(c.width, c.height, c.yuv);
            ADD_FAILURE() << c.width << " x " << c.height << " accepted";
        } catch (const CSlvError& error) {
            // The message has to name the refused size.
            EXPECT_EQ(error.getText().str(),
                      "Picture size invalid: " + std::to_string(c.width) + " x " + std::to_string(c.height));
        }
    }
}

} // namespace
