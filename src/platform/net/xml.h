// Reading XML documents (the remote configuration): elements by exact name, attributes as
// text. The document owns its nodes; a node is valid while its document lives.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace engine {

class XmlNode {
  public:
    XmlNode() = default;
    explicit operator bool() const { return node_ != nullptr; }
    std::string name() const;
    // The first child element with exactly this name; empty when there is none.
    XmlNode Child(const std::string& name) const;
    bool HasAttribute(const std::string& name) const;
    // Nothing when the attribute is absent.
    std::optional<std::string> Attribute(const std::string& name) const;

  private:
    friend class XmlDocument;
    explicit XmlNode(const void* node) : node_(node) {}
    const void* node_ = nullptr;
};

class XmlDocument {
  public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;

    // False with the reason and its offset when the text is not a well-formed document; the
    // document is then empty (no root).
    bool Parse(const std::string& text, std::string* error = nullptr);
    // The top-level element with this name; empty when there is none.
    XmlNode Root(const std::string& name) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
