// A file mapped read-only into memory (fonts, modules).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace rx::gdi {

class MappedFile {
    struct Token {};

public:
    explicit MappedFile(Token) {}
    // How the mapping is read: Whole, a file read through; Scattered, a
    // mapping kept while a few pages here and there are read (a face: its
    // tables, the glyphs a job draws), which holds memory only for the pages
    // read.
    enum class Reads { Whole, Scattered };
    // Null when the file cannot be opened or mapped (errno-style reason in err).
    static std::shared_ptr<const MappedFile> Open(const std::string& path, int* err = nullptr,
                                                  Reads reads = Reads::Whole);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }
    const std::string& path() const { return path_; }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    std::string path_;
    size_t apartPages_ = 0;  // pages kept apart for scattered reads (rx/pagesapart.h)
};

}  // namespace rx::gdi
