// The phone-number module: libphonenumber behind the plain table of phone_numbers_module.h.
#include "phone_numbers_module.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const PhoneNumberUtil &library() { return *PhoneNumberUtil::GetInstance(); }

// Copies `text` with its NUL when it fits `capacity` bytes.
bool copyOut(const std::string &text, char *out, std::size_t capacity)
{
    // The NUL needs a byte too: 4 bytes take at most 3 characters. On false, the output is left
    // untouched.
    if (text.size() >= capacity)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Built on the first call and kept, so the pointer stays valid while the module is loaded.
const MirrowPhoneRegion *regions(std::size_t *count)
{
    static const std::vector<MirrowPhoneRegion> table = [] {
        std::set<std::string> supported;
        library().GetSupportedRegions(&supported);
        std::vector<MirrowPhoneRegion> out;
        out.reserve(supported.size());
        for (const std::string &code : supported) {
            MirrowPhoneRegion region{};
            region.callingCode = library().GetCountryCodeForRegion(code);
            // std::set already orders the codes; the table keeps that order.
            if (region.callingCode > 0 && copyOut(code, region.code, sizeof region.code))
                out.push_back(region);
        }
        return out;
    }();
    *count = table.size();
    return table.data();
}

bool mainRegionOfCallingCode(int callingCode, char region[4])
{
    std::string code;
    library().GetRegionCodeForCountryCode(callingCode, &code);
    // A calling code without a country of its own, such as 800 for international freephone, gives
    // the non-geographic code; an unknown one gives "ZZ". Both count as no region.
    if (code.empty() || code == PhoneNumberUtil::kRegionCodeForNonGeoEntity || code == "ZZ")
        return false;
    return copyOut(code, region, 4);
}

bool possibleNumber(const char *text, const char *region, int *callingCode, char *national,
                    std::size_t capacity)
{
    PhoneNumber number;
    // The region applies only to text without an international prefix, so the calling code found
    // may be another country's; the caller has to compare it. "Possible" judges the length, not
    // whether the number is in use.
    if (library().Parse(text, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !library().IsPossibleNumber(number))
        return false;
    std::string significant;
    // Taken from the library as text because leading zeros can belong to a number, as in Italy,
    // and the numeric field would lose them.
    library().GetNationalSignificantNumber(number, &significant);
    *callingCode = number.country_code();
    return copyOut(significant, national, capacity);
}

// Filled by position, so the order must follow the fields of MirrowPhoneNumbers.
constexpr MirrowPhoneNumbers kTable{kMirrowPhoneNumbersVersion, &regions, &mainRegionOfCallingCode,
                                    &possibleNumber};

}  // namespace

// The loader finds this by name with dlsym: extern "C" keeps the name unmangled, and default
// visibility exports it even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) const MirrowPhoneNumbers *mirrowPhoneNumbers()
{
    return &kTable;
}
