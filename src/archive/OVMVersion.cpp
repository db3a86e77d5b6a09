/*
 * Holds a version as major, minor and patch bytes plus one 16-bit field that packs a build number
 * in its upper 14 bits and a stage in its lower 2. Every constructor and SetVersion overload ends
 * in the plain setters, so values from any source are stored the same way. The byte-array form
 * reads that field big-endian from bytes 3 and 4, and ToArray writes the same five-byte layout
 * back, so the two round-trip.
 */
#include <mivra/archive/OVMVersion.hpp>

namespace Orvane::MivraLang {

OVMVersion::OVMVersion(uint8_t major, uint8_t minor, uint8_t patch, uint16_t build, OVMVersionStage stage) {
    SetVersion(major, minor, patch, build, stage);
}

OVMVersion::OVMVersion(const uint8_t* bytes) { SetVersion(bytes); }

uint8_t OVMVersion::Major() const { return major; }
uint8_t OVMVersion::Minor() const { return minor; }
uint8_t OVMVersion::Patch() const { return patch; }
// Shifting out the two stage bits: a packed 0x0013 gives build 4.
uint16_t OVMVersion::Build() const { return static_cast<uint16_t>(buildAndStage >> 2); }
OVMVersionStage OVMVersion::VersionStage() const { return static_cast<OVMVersionStage>(buildAndStage & 3); }

void OVMVersion::SetMajor(uint8_t value) { major = value; }
void OVMVersion::SetMinor(uint8_t value) { minor = value; }
void OVMVersion::SetPatch(uint8_t value) { patch = value; }
// Stores an already packed build-and-stage value unchanged, with no shift.
void OVMVersion::SetBuild(uint16_t raw) { buildAndStage = raw; }

void OVMVersion::SetBuild(uint16_t build, OVMVersionStage stage) {
    // Only builds up to 16383 fit above the stage bits; build 5 with stage 2 packs to 22.
    buildAndStage = static_cast<uint16_t>((build << 2) | static_cast<uint16_t>(stage));
}

void OVMVersion::SetVersion(uint8_t maj, uint8_t min, uint8_t pat, uint16_t build, OVMVersionStage stage) {
    SetMajor(maj);
    SetMinor(min);
    SetPatch(pat);
    SetBuild(build, stage);
}

void OVMVersion::SetVersion(uint8_t maj, uint8_t min, uint8_t pat, uint16_t raw) {
    SetMajor(maj);
    SetMinor(min);
    SetPatch(pat);
    SetBuild(raw);
}

void OVMVersion::SetVersion(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    // Bytes 0x01 and 0x05 give the packed value 261.
    SetVersion(b0, b1, b2, static_cast<uint16_t>(b3 * 256 + b4));
}

void OVMVersion::SetVersion(const uint8_t* bytes) { SetVersion(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]); }

void OVMVersion::ToArray(uint8_t* bytes) const {
    bytes[0] = major;
    bytes[1] = minor;
    bytes[2] = patch;
    bytes[3] = static_cast<uint8_t>(buildAndStage >> 8);
    bytes[4] = static_cast<uint8_t>(buildAndStage & 0xFF);
}

int OVMVersion::CompareTo(const OVMVersion& other) const {
    // The packed field is compared whole, so the build decides first and the stage only breaks
    // ties.
    const unsigned mine[] = {major, minor, patch, buildAndStage};
    const unsigned theirs[] = {other.major, other.minor, other.patch, other.buildAndStage};
    for (int i = 0; i < 4; ++i) {
        if (mine[i] > theirs[i]) return 1;
        if (mine[i] < theirs[i]) return -1;
    }
    return 0;
}

int OVMVersion::CompareToRuntime() const { return CompareTo(Runtime()); }

std::string OVMVersion::ToString() const {
    // Indexed by the two stage bits, so all four possible values have a suffix.
    static const char* const suffixes[] = {"-dev", "-alpha", "-beta", "-prod"};
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." +
           std::to_string(Build()) + suffixes[buildAndStage & 3];
}

OVMVersion OVMVersion::Runtime() { return OVMVersion(1, 0, 0, 0, OVMVersionStage::Dev); }

} // namespace Orvane::MivraLang
