#pragma once

#include <cstdint>
#include <string>

namespace Orvane::MivraLang {

/// Release stage of a version; it sorts below the build number.
enum class OVMVersionStage : uint8_t {
    Dev = 0,
    Alpha = 1,
    Beta = 2,
    Prod = 3,
};

/// A version record: major.minor.patch.build-stage, stored in five bytes.
///
/// The build number (14 bits) and the stage (2 bits) share one 16-bit field, build times 4
/// plus stage, so records equal up to the build order by stage: dev < alpha < beta < prod.
///
/// \code
///   OVMVersion v(1, 2, 3, 4, OVMVersionStage::Beta);
///   v.ToString() == "1.2.3.4-beta";
///   uint8_t bytes[5]; v.ToArray(bytes);                 // 01 02 03 00 12
/// \endcode
class OVMVersion {
public:
    OVMVersion(uint8_t major, uint8_t minor, uint8_t patch, uint16_t build, OVMVersionStage stage);
    /// From the 5-byte form.
    explicit OVMVersion(const uint8_t* bytes);

    uint8_t Major() const;
    uint8_t Minor() const;
    uint8_t Patch() const;
    uint16_t Build() const;
    OVMVersionStage VersionStage() const;

    void SetMajor(uint8_t value);
    void SetMinor(uint8_t value);
    void SetPatch(uint8_t value);
    /// Stores build and stage together, as they stand in the 5-byte form.
    void SetBuild(uint16_t raw);
    /// Stores (build << 2) | stage in 16 bits: the two top bits of `build` are lost.
    void SetBuild(uint16_t build, OVMVersionStage stage);

    void SetVersion(uint8_t major, uint8_t minor, uint8_t patch, uint16_t build, OVMVersionStage stage);
    void SetVersion(uint8_t major, uint8_t minor, uint8_t patch, uint16_t raw);
    void SetVersion(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    void SetVersion(const uint8_t* bytes);

    /// Writes the 5-byte form.
    void ToArray(uint8_t* bytes) const;

    /// 1 when this record is newer than `other`, -1 when older, 0 when equal.
    int CompareTo(const OVMVersion& other) const;
    /// `CompareTo` against the runtime version, `Runtime()`.
    int CompareToRuntime() const;

    /// "major.minor.patch.build" and the stage suffix: 1.0.0.0-dev.
    std::string ToString() const;

    /// The runtime version this system implements: 1.0.0.0-dev.
    static OVMVersion Runtime();

private:
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t patch = 0;
    uint16_t buildAndStage = 0;
};

} // namespace Orvane::MivraLang
