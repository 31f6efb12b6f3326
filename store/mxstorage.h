// A store of small files kept zlib-compressed in memory and carried inside
// the program: the cursors and the lyrics editor's highlighter rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

class EStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// Damaged kept data.
class EDecompressionError : public EStoreError {
  public:
    using EStoreError::EStoreError;
};

class TmxStorage;
class TmxStoredItems;

class TmxStoredItem {
  public:
    using Event = std::function<void(TmxStoredItem&)>;
    using StreamEvent = std::function<void(TmxStoredItem&, std::string& stream)>;

    Event OnCreate, OnDestroy, OnAfterLoad, OnAfterSave;
    StreamEvent OnBeforeLoad, OnBeforeSave;

    ~TmxStoredItem();

    const std::string& Name() const { return m_name; }
    // Raises EStoreError "Duplicated stored item name" when another item has it.
    void setName(const std::string& name);

    const std::string& FileName() const { return m_fileName; }
    const int32_t& FileSize() const { return m_fileSize; }
    // Only take effect while the store is being loaded.
    void setFileName(const std::string& name);
    void setFileSize(int32_t size);

    TCompressionLevel Compression() const { return m_compression; }
    // Outside loading a new level converts the kept data.
    void setCompression(TCompressionLevel level);

    int32_t Tag = 0;
    int32_t Size() const { return static_cast<int32_t>(m_kept.size()); }
    std::string Ratio() const;

    // The file's content, decompressed, appended to `out`.
    void SaveToStream(std::string& out);
    // Creates (or replaces) the file and writes the content into it.
    void SaveToFile(const std::string& path);
    // Replaces the kept data by `in`, compressed according to Compression().
    void LoadFromStream(const std::string& in);
    // Switches the item to clNone and returns its buffer, the file's bytes.
    const std::string& UncompressedStream();

    const std::string& keptData() const { return m_kept; }
    void setKeptData(std::string data) { m_kept = std::move(data); }

  private:
    friend class TmxStoredItems;
    explicit TmxStoredItem(TmxStoredItems& owner) : m_owner(owner) {}

    TmxStoredItems& m_owner;
    std::string m_name;
    std::string m_fileName;
    int32_t m_fileSize = 0;
    TCompressionLevel m_compression = TCompressionLevel::clDefault;
    std::string m_kept;
};

class TmxStoredItems {
  public:
    explicit TmxStoredItems(TmxStorage& owner) : m_owner(owner) {}
    // A new item named "mxStoredItem<n>" with the smallest free n.
    TmxStoredItem& Add();
    int Count() const { return static_cast<int>(m_items.size()); }
    // The item at a position, or nullptr past the last one.
    TmxStoredItem* Items(int index) const;
    TmxStoredItem* findByName(const std::string& name) const;
    void Delete(int index);
    void Clear();
    TmxStorage& Owner() const { return m_owner; }
    // The "Name" column for design tools.
    std::string AttributeName(int index) const { return index == 0 ? "Name" : ""; }
    std::string AttributeValue(int itemIndex, int attr) const;

  private:
    TmxStorage& m_owner;
    std::vector<std::unique_ptr<TmxStoredItem>> m_items;
};

class TmxStorage {
  public:
    using ExtractError =
        std::function<void(TmxStorage&, const std::string& path, const std::string& fileName)>;
    using BeforeExtract = std::function<void(TmxStorage&, std::string& path, std::string& fileName,
                                             bool& canExtract)>;
    using AfterExtract = ExtractError;

    TmxStorage();

    int32_t OriginalSize() const;
    int32_t Size() const;
    std::string Ratio() const;
    std::string Version() const; // "1.2"
    static constexpr int kVersionNumber = 258;

    TmxStoredItems& StoredItems() { return m_items; }
    const TmxStoredItems& StoredItems() const { return m_items; }

    ExtractError OnExtractError;
    BeforeExtract OnBeforeExtract;
    AfterExtract OnAfterExtract;

    // Writes every item into `folder` (created when missing). False when some
    // item could not be written; the others are written all the same.
    bool ExtractAll(const std::string& folder);

    // The persisted form: every item's properties and its kept data.
    std::string SaveToBytes() const;
    // Raises EStoreError on a malformed form.
    void LoadFromBytes(const std::string& bytes);

    bool loading() const { return m_loading; }
    // Design tools (the build's packer) set properties as loading does.
    void setLoading(bool loading) { m_loading = loading; }

  private:
    TmxStoredItems m_items;
    bool m_loading = false;
};

// "28,55%" or "28.55%": part/whole x 100 with two decimals and the locale's
// decimal separator; "100%" for an empty whole.
std::string ratioText(int64_t part, int64_t whole);
std::string ratioText(int64_t part, int64_t whole, const std::string& decimalSeparator);

} // namespace store
