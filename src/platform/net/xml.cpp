/*
 * Wraps pugixml so that code including the header needs none of its types. Parse fills the
 * document, Root and Child hand out nodes that hold a bare pointer into it, and a missing element
 * gives an empty node, so lookups can be chained without a test at each step.
 */
#include "platform/net/xml.h"

#include <pugixml.hpp>

namespace engine {

namespace {
// The cast drops const because pugixml's handle takes a non-const pointer; this works only for
// pointers that came from internal_object().
pugi::xml_node Node(const void* p) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(p)));
}
}  // namespace

struct XmlDocument::Impl {
    pugi::xml_document doc;
};

std::string XmlNode::name() const {
    return node_ ? Node(node_).name() : "";
}

XmlNode XmlNode::Child(const std::string& name) const {
    if (!node_) return {};
    pugi::xml_node child = Node(node_).child(name.c_str());
    return child ? XmlNode(child.internal_object()) : XmlNode();
}

bool XmlNode::HasAttribute(const std::string& name) const {
    return node_ && Node(node_).attribute(name.c_str());
}

std::optional<std::string> XmlNode::Attribute(const std::string& name) const {
    if (!node_) return std::nullopt;
    pugi::xml_attribute a = Node(node_).attribute(name.c_str());
    // An attribute written as a="" passes this test and gives an empty string, not nullopt.
    if (!a) return std::nullopt;
    return std::string(a.value());
}

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, as unique_ptr needs that to delete it.
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

bool XmlDocument::Parse(const std::string& text, std::string* error) {
    // No entity expansion beyond the standard ones and no external files: pugixml reads only
    // the text it is given.
    pugi::xml_parse_result r = impl_->doc.load_buffer(text.data(), text.size());
    if (r) return true;
    if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
    // A failed load can leave the elements read before the error; dropping them makes Root return
    // an empty node.
    impl_->doc.reset();
    return false;
}

XmlNode XmlDocument::Root(const std::string& name) const {
    pugi::xml_node root = impl_->doc.child(name.c_str());
    return root ? XmlNode(root.internal_object()) : XmlNode();
}

}  // namespace engine
