#pragma once
// One file queued for import: its path and a text. The path is stored as UTF-8 with every "\"
// turned into "/"; loading keeps the "/" (a Linux file name that holds a "\" comes back changed).
// The path read from an archive is outside input: an importer checks it before opening anything.

#include "Utils/WidePath.h"

#include <boost/serialization/version.hpp>

#include <list>
#include <string>

namespace Veltrix::JuceVeltrixLib
{
class FileToImport
{
public:
    static constexpr unsigned int kClassVersion = 1;

    WidePath mPath;
    std::string mText;

    bool operator==(const FileToImport& other) const { return mPath == other.mPath && mText == other.mText; }

    // Unpaired surrogates (saving) and malformed UTF-8 (loading) raise std::range_error.
    template <class Archive>
    void serialize(Archive& ar, unsigned int version);
};

using FileToImportList = std::list<FileToImport>;
} // namespace Veltrix::JuceVeltrixLib

BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::FileToImport, Veltrix::JuceVeltrixLib::FileToImport::kClassVersion)
