#pragma once

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "eventloopside.h"
#include "plugintestclient.h"
#include "tempdir.h"
#include "workpaths.h"
#include "zemkostatemachine.h"

// The real job engine on a scratch socket, with plug-in clients that know their
// connection id. The engine lives on the application's thread, as in the agent.
class StateMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OnAppThread([this] {
            m_machine = std::make_unique<CZemkoStateMachine>(m_paths);
            m_machine->Run();
        });
    }

    void TearDown() override { DestroyMachine(); }

    // Not inside the printer's dialog, which the engine would leave under it.
    void DestroyMachine()
    {
        OnAppThreadOutsideNestedLoops([this] { m_machine.reset(); }, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
    }

    // Connects and learns the id under which the job engine knows this client: the
    // get-scanner answer shows the connection is registered, then a scan-mode record
    // offered to every possible id reaches only this client's and carries the id.
    int Connect(PluginTestClient& client)
    {
        EXPECT_TRUE(client.Connect(m_paths.socket));
        IpcResponse record;
        EXPECT_TRUE(client.Send(MakeRequest(Wire(Command::GetScanner))));
        EXPECT_TRUE(client.Receive(record, 3000));
        EXPECT_EQ(record.nCmd, Wire(Command::GetScanner));
        for (int id = 0; id < 1024; ++id)
            m_machine->OnGetScanMode(id, static_cast<ScanMode>(id));
        EXPECT_TRUE(client.Receive(record, 3000));
        EXPECT_EQ(record.nCmd, Wire(RecordKind::ScanMode));
        return record.nState;
    }

    // A page file of the given fax type, as the scanner leaves it in its folder.
    std::string ScannedPage(FaxType type, const std::string& stem)
    {
        const std::string path = ScanFolderFile(stem + (type == FaxTypeGray ? ".png" : ".jpg"));
        EXPECT_TRUE(cv::imwrite(path, cv::Mat(400, 300, CV_8UC3, cv::Scalar(200, 200, 200))));
        return path;
    }

    std::string ScanFolderFile(const std::string& name) const { return m_machine->Paths().scan + "/" + name; }

    CProcessJob Page(int jobId, int connection, FaxType type, const std::string& filePath, int resolution = 300)
    {
        CProcessJob page;
        page.jobId = jobId;
        page.connection = connection;
        page.apiKey = "testkey";
        page.messageId = 17;
        page.faxType = type;
        page.filePath = filePath;
        page.resolution = resolution;
        return page;
    }

    // Scan states arriving on the client until `last` or the timeout; progress (4) left out.
    static std::vector<int> ScanStatesUntil(PluginTestClient& client, int last, int timeoutMs = 20000)
    {
        std::vector<int> states;
        IpcResponse record;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!client.Receive(record, 200))
                continue;
            EXPECT_EQ(record.nCmd, Wire(Command::Scan));
            if (record.nState != Wire(ScanState::Uploading))
                states.push_back(record.nState);
            if (record.nState == last)
                break;
        }
        return states;
    }

    static std::vector<int> Without(std::vector<int> states, int state)
    {
        states.erase(std::remove(states.begin(), states.end(), state), states.end());
        return states;
    }

    TempDir m_dir;
    // Work folders and socket of this test's own, so engine tests run side by side;
    // a derived fixture may change them before SetUp.
    WorkPaths m_paths = WorkPaths::Under(m_dir.File("zemko"));
    std::unique_ptr<CZemkoStateMachine> m_machine;
};
