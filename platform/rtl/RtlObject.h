#pragma once
// The root object: every class of the system answers its class name and the names of its
// ancestors, because library code tests classes by name.

#include <string>
#include <string_view>
#include <vector>

/// An 8-bit text of code page 1250. Lengths, cuts and comparisons count bytes.
using AnsiString = std::string;

class TObject {
public:
    virtual ~TObject() = default;

    /// The name of the object's own class.
    virtual const char* ClassName() const { return "TObject"; }
    /// Appends the name of the own class, then of each ancestor, up to "TObject".
    virtual void ClassNameChain(std::vector<const char*>& out) const { out.push_back("TObject"); }

    /// True when the own class or an ancestor is named exactly `name` (case-sensitive).
    bool InheritsFromName(std::string_view name) const;
    /// The name of the parent class, or "" for TObject.
    AnsiString ClassParentName() const;
};

/// Declares the class-name answers of a class derived from Base. Put it first in the class body;
/// what follows it is public until the next access specifier.
#define RTL_CLASS(Cls, Base)                                                                   \
public:                                                                                        \
    const char* ClassName() const override { return #Cls; }                                   \
    void ClassNameChain(std::vector<const char*>& out) const override                          \
    {                                                                                          \
        out.push_back(#Cls);                                                                   \
        Base::ClassNameChain(out);                                                             \
    }
