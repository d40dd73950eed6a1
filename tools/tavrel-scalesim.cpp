// tavrel-scalesim: creates, shows and removes simulated scales in the scales folder.
//
//   tavrel-scalesim add --kind KIND --address ADDR [options of the kind]
//   tavrel-scalesim show ADDR        the goods table
//   tavrel-scalesim texts ADDR       the description texts
//   tavrel-scalesim journal ADDR     every call the scale received
//   tavrel-scalesim remove ADDR      deletes the scale, its journal and record of changes
//   tavrel-scalesim unregister KIND  the kind's vendor component is missing: its devices fail
//   tavrel-scalesim register KIND    ... to load; register brings it back
//   tavrel-scalesim components       each kind and whether its component is registered

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"

namespace {

int Usage()
{
    std::fputs("usage: tavrel-scalesim add --kind KIND --address ADDR [options]\n"
               "       tavrel-scalesim show|texts|journal|remove ADDR\n"
               "       tavrel-scalesim register|unregister KIND\n"
               "       tavrel-scalesim components\n",
               stderr);
    return 2;
}

int Finish(int code, const std::string& out)
{
    std::fwrite(out.data(), 1, out.size(), code == 0 ? stdout : stderr);
    return code;
}

int Add(const std::vector<std::string>& args)
{
    std::string kindName, address;
    std::vector<std::string> options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--kind" || args[i] == "--address") && i + 1 < args.size()) {
            (args[i] == "--kind" ? kindName : address) = args[i + 1];
            ++i;
        } else {
            options.push_back(args[i]);
        }
    }
    if (kindName.empty() || address.empty())
        return Usage();
    const ScaleSim::TScaleSimKind* kind = ScaleSim::FindKind(kindName);
    if (!kind || !kind->add)
        return Finish(2, "unknown kind " + kindName + "\n");
    if (!ScaleSim::IsValidAddress(address))
        return Finish(2, "invalid address " + address + "\n");
    std::string out;
    const int code = kind->add(address, options, out);
    return Finish(code, out);
}

// show and texts: the kind named in the scale file does the listing.
int List(const std::string& address, bool texts)
{
    ScaleSim::TScaleFile file;
    std::string why;
    if (!ScaleSim::LoadScale(address, file, &why))
        return Finish(1, why.empty() ? "no scale at " + address + "\n" : "cannot read scale " + address + ": " + why + "\n");
    // Shown all the same, read without the lock: stderr says why it was not taken.
    if (!why.empty())
        std::fprintf(stderr, "%s\n", why.c_str());
    const ScaleSim::TSection* scale = file.Find("scale");
    const std::string kindName = scale ? scale->Get("kind") : std::string();
    const ScaleSim::TScaleSimKind* kind = ScaleSim::FindKind(kindName);
    // Listed from what was read: a second read would wait for the lock again.
    const auto& list = kind ? (texts ? kind->listTexts : kind->list) : nullptr;
    if (!list) {
        // Named as a device names a scale of a kind it does not drive.
        std::string known;
        for (const std::string& name : ScaleSim::KindNames())
            known += (known.empty() ? "" : " or ") + name;
        return Finish(1, "cannot read scale " + address + ": " + ScaleSim::ScaleFilePath(address)
                             + ": It holds a scale of kind " + kindName + ", not " + known + ".\n");
    }
    std::string out;
    const int code = list(file, out);
    return Finish(code, out);
}

// The component switch is one for the whole scales folder, as a registration is for a machine.
int SetRegistered(const std::string& kindName, bool registered)
{
    if (!ScaleSim::FindKind(kindName))
        return Finish(2, "unknown kind " + kindName + "\n");
    ScaleSim::SetComponentRegistered(kindName, registered);
    return 0;
}

int Components()
{
    std::string out;
    for (const std::string& name : ScaleSim::KindNames())
        out += name + (ScaleSim::IsComponentRegistered(name) ? "\tregistered\n" : "\tnot registered\n");
    return Finish(0, out);
}

}  // namespace

int main(int argc, char** argv)
{
    ScaleSim::RegisterElzabKind();
    ScaleSim::RegisterEpelsaKind();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (command == "add")
            return Add(rest);
        if (command == "components")
            return rest.empty() ? Components() : Usage();
        if ((command == "register" || command == "unregister") && rest.size() == 1)
            return SetRegistered(rest[0], command == "register");
        if (rest.size() != 1)
            return Usage();
        // An Epelsa configuration line such as "192.168.1.20:3001" names its scale file with
        // ':', '/' and '\\' turned into '_'.
        std::string address = rest[0];
        if (!ScaleSim::ScaleExists(address)) {
            std::string safe = address;
            std::replace_if(safe.begin(), safe.end(), [](char c) { return c == ':' || c == '/' || c == '\\'; }, '_');
            if (ScaleSim::ScaleExists(safe))
                address = safe;
        }
        if (command == "show" || command == "texts")
            return List(address, command == "texts");
        if (command == "journal") {
            if (!ScaleSim::ScaleExists(address))
                return Finish(1, "no scale at " + address + "\n");
            return Finish(0, ScaleSim::ReadJournal(address));
        }
        if (command == "remove")
            return ScaleSim::RemoveScale(address) ? 0 : Finish(1, "no scale at " + address + "\n");
    } catch (const std::exception& e) {
        return Finish(1, std::string(e.what()) + "\n");
    }
    return Usage();
}
