#pragma once

#include <string>

#include "workfolder.h"
#include "workpaths.h"

// The agent's root working folder and its three stage folders, opened once. When the
// chosen root is refused (a link, or another user's), the agent works in a private
// root instead, so that no other user can lock it out or read its pages.
class CWorkFolders
{
public:
    static CWorkFolders Open(const WorkPaths& preferred);

    // The layout actually in use: the root may differ from the one asked for.
    const WorkPaths& Paths() const { return m_paths; }
    const CWorkFolder& Root() const { return m_root; }
    const CWorkFolder& Scan() const { return m_scan; }
    const CWorkFolder& Process() const { return m_process; }
    const CWorkFolder& Print() const { return m_print; }

    // $XDG_RUNTIME_DIR/zemko when that folder is set, else a fresh /tmp/zemko-<uid>-XXXXXX.
    static std::string PrivateRoot();

private:
    bool OpenUnder(const std::string& root);

    WorkPaths m_paths;
    CWorkFolder m_root;
    CWorkFolder m_scan;
    CWorkFolder m_process;
    CWorkFolder m_print;
};
