#pragma once

// The names every road and every caller share for what a picture says about itself: the keys of the
// property map and the types of the metadata tags.

namespace platform {

// Keys of the image property map (ImageSource::properties). Top-level entries describe image 0;
// the dictionaries hold the TIFF (IFD0), Exif, GPS and IPTC fields under their usual tag names
// (for example "{TIFF}" -> "Orientation", "DateTime", "Make", "Model"; "{Exif}" -> "FNumber",
// "ExposureTime", "ISOSpeedRatings"; "{GPS}" -> "Latitude", "LatitudeRef", "Longitude",
// "LongitudeRef", "Altitude", "DateStamp"). Rationals are doubles, counts are integers, lists are QVariantList.
namespace ImageProperty {
inline constexpr const char *PixelWidth = "PixelWidth";
inline constexpr const char *PixelHeight = "PixelHeight";
inline constexpr const char *DPIWidth = "DPIWidth";
inline constexpr const char *DPIHeight = "DPIHeight";
inline constexpr const char *Depth = "Depth";
inline constexpr const char *ColorModel = "ColorModel";
inline constexpr const char *Orientation = "Orientation";
inline constexpr const char *TIFFDictionary = "{TIFF}";
inline constexpr const char *ExifDictionary = "{Exif}";
inline constexpr const char *GPSDictionary = "{GPS}";
inline constexpr const char *IPTCDictionary = "{IPTC}";
// Keys inside the dictionaries.
inline constexpr const char *TIFFOrientation = "Orientation";
inline constexpr const char *TIFFDateTime = "DateTime";
inline constexpr const char *TIFFMake = "Make";
inline constexpr const char *TIFFModel = "Model";
inline constexpr const char *GPSLatitude = "Latitude";
inline constexpr const char *GPSLatitudeRef = "LatitudeRef";
inline constexpr const char *GPSLongitude = "Longitude";
inline constexpr const char *GPSLongitudeRef = "LongitudeRef";
inline constexpr const char *GPSAltitude = "Altitude";
inline constexpr const char *GPSDateStamp = "DateStamp";
inline constexpr const char *ExifFNumber = "FNumber";
inline constexpr const char *ExifExposureTime = "ExposureTime";
inline constexpr const char *ExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr const char *ExifExposureBiasValue = "ExposureBiasValue";
inline constexpr const char *ExifFocalLength = "FocalLength";
} // namespace ImageProperty

// Metadata tag types, as reported in the "type" entry of a metadata tag.
enum class MetadataTagType {
    Default = 0,
    String = 1,
    ArrayUnordered = 2,
    ArrayOrdered = 3,
    AlternateArray = 4,
    AlternateText = 5,
    Structure = 6
};

} // namespace platform
