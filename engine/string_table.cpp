#include "engine/string_table.h"

#include "engine/executable_dir.h"

namespace engine {

namespace {

// A position in the element tree, with the moves the lookup is made of:
// reset, find the next child with a tag, go into it, read its text.
class XmlCursor {
  public:
    explicit XmlCursor(const platform::XmlElement& root) : root_(root) {}

    // Searches the children of the entered element after the current one;
    // the first search, with nothing entered, runs under the root. A failed
    // search leaves the position where it was.
    bool FindChild(std::u16string_view tag) {
        if (parent_ == nullptr) {
            parent_ = &root_;
            next_ = 0;
        }
        for (std::size_t i = next_; i < parent_->children.size(); ++i) {
            if (parent_->children[i].name == tag) {
                current_ = &parent_->children[i];
                next_ = i + 1;
                return true;
            }
        }
        return false;
    }
    // Makes the current child the element whose children are searched.
    void IntoChild() {
        parent_ = current_;
        current_ = nullptr;
        next_ = 0;
    }
    const std::u16string& ChildText() const { return current_->text; }

  private:
    const platform::XmlElement& root_;
    const platform::XmlElement* parent_ = nullptr;
    const platform::XmlElement* current_ = nullptr;
    std::size_t next_ = 0;
};

}  // namespace

void StringTable::Load(std::u16string_view path) {
    root_ = platform::loadXmlFile(path);
}

std::u16string StringTable::Lookup(std::u16string_view section, std::u16string_view item) const {
    if (!root_) {
        return {};
    }
    XmlCursor cursor(*root_);
    while (cursor.FindChild(section)) {
        cursor.IntoChild();
        if (cursor.FindChild(item)) {
            return cursor.ChildText();
        }
    }
    return {};
}

StringTable& TheStringTable() noexcept {
    static StringTable table;
    return table;
}

std::u16string StringTablePath() {
    return ExecutableDirectory() + u"\\String.xml";
}

void LoadStringTable(std::u16string_view path) {
    TheStringTable().Load(path);
}

std::u16string LookupString(std::u16string_view section, std::u16string_view item) {
    return TheStringTable().Lookup(section, item);
}

}  // namespace engine
