#pragma once

#include <string>
#include <vector>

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

    // Removes the page files an agent that was killed left in the stage folders of
    // `preferred`'s root and of the private root, and the fresh private roots of
    // earlier runs. Only for an agent that holds the single-agent lock, before anything
    // writes there: no file of a running agent of ours can be there then. Folders and
    // files of other users stay.
    static void SweepLeftovers(const WorkPaths& preferred);

private:
    bool OpenUnder(const std::string& root);
    // Removes our files of the stage folders under `root`; with `whole` the emptied
    // stage folders and the root go too.
    static void SweepRoot(const std::string& root, bool whole);
    // The fresh private roots (/tmp/zemko-<uid>-XXXXXX) that exist.
    static std::vector<std::string> FreshPrivateRoots();

    WorkPaths m_paths;
    CWorkFolder m_root;
    CWorkFolder m_scan;
    CWorkFolder m_process;
    CWorkFolder m_print;
};
