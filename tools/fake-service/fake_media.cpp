/*
 * Draws gradient pictures in memory as BMP bytes and serves a fixed, named set of them over HTTP.
 * One drawing routine feeds both the data address and the endpoint. Each served request draws its
 * picture anew from a constant table, so requests share no changing state.
 */
#include "fake_media.h"

#include <httplib.h>

#include <map>
#include <thread>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

// Writes the lowest byte first, as BMP requires: 640 is 0x280 and becomes 80 02 00 00 in four
// bytes.
void putLittleEndian(std::string &out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

unsigned channel(unsigned colour, int shift) { return (colour >> shift) & 0xFF; }

std::string base64(const std::string &bytes)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes make 24 bits and thus four letters. The bound leaves zero, one or two bytes for
    // the padded group below.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(alphabet[(n >> s) & 63]);
    }
    // One left-over byte gives two letters and "==", two give three letters and "=". The two bytes
    // "BM" become "Qk0=".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

struct Picture {
    int width;
    int height;
    unsigned from;
    unsigned to;
};

const std::map<std::string, Picture> &pictures()
{
    // Built once on the first call and only read afterwards, so request handlers on several
    // threads can share it.
    static const std::map<std::string, Picture> named{
        {"banner", {640, 160, 0x0E6BBA, 0x22C08A}}, {"square", {480, 480, 0xF8B500, 0xE0457B}},
        {"poster", {600, 900, 0x3A1C71, 0xD76D77}}, {"badge", {48, 48, 0x0EBA6C, 0x0E6BBA}},
        {"late", {480, 480, 0x5B2C83, 0x2C8374}},
    };
    return named;
}

}  // namespace

std::string bmpPicture(int width, int height, unsigned from, unsigned to)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 +
    // 3) / 4 * 4 = 16.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const unsigned pixelBytes = static_cast<unsigned>(rowBytes * height);
    std::string out;
    out.reserve(54 + pixelBytes);
    // A 14-byte file header and a 40-byte information header come first, so the pixels start at
    // byte 54. The order and size of these fields are fixed by the format.
    out += "BM";
    putLittleEndian(out, 54 + pixelBytes, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 54, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, static_cast<unsigned>(width), 4);
    // A positive height means that rows are stored from the bottom up, so y = 0 below is the
    // bottom row.
    putLittleEndian(out, static_cast<unsigned>(height), 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 24, 2);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, pixelBytes, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    const int band = std::max(4, std::min(width, height) / 10);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A picture one pixel wide would otherwise divide by zero.
            const double share = width > 1 ? double(x) / (width - 1) : 0;
            // The band follows the diagonal: in the banner, row 80 has its centre at 80 * 640 /
            // 160 = 320, half the width.
            const bool inBand = std::abs((x - y * width / std::max(1, height))) < band;
            for (int shift : {0, 8, 16}) {  // blue, green, red
                unsigned value = unsigned(channel(from, shift) * (1 - share) + channel(to, shift) * share);
                if (inBand)
                    value = (value + 255 * 2) / 3;
                out.push_back(static_cast<char>(value));
            }
        }
        out.append(static_cast<size_t>(rowBytes - width * 3), '\0');
    }
    return out;
}

std::string bmpDataAddress(int width, int height, unsigned from, unsigned to)
{
    return "data:image/bmp;base64," + base64(bmpPicture(width, height, from, to));
}

void addMediaEndpoints(FakeService &service, std::chrono::milliseconds lateDelay)
{
    // The proxy and language groups do not capture, so the picture name is match 1. The delay is
    // captured by value because the handler runs after this function has returned.
    service.addRawGet(R"((?:/proxy/web-content(?:/[^/]+)?)?/media/([a-z_-]+)\.bmp)",
                         [lateDelay](const httplib::Request &request, httplib::Response &response) {
                             const std::string name = request.matches[1];
                             const auto found = pictures().find(name);
                             if (found == pictures().end()) {
                                 response.status = 404;
                                 return;
                             }
                             // Blocks the thread that serves this request until the delay is over.
                             if (name == "late")
                                 std::this_thread::sleep_for(lateDelay);
                             const Picture &p = found->second;
                             response.set_content(bmpPicture(p.width, p.height, p.from, p.to), "image/bmp");
                         });
}

}  // namespace mirrow::fake
