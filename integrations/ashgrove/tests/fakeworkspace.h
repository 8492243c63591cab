#pragma once

#include "workspace.h"

#include <atomic>

/// An application that ends when the test says so.
class FakeRunningApplication : public RunningApplication {
public:
    Termination termination() const override { return m_termination.load(); }
    void terminate() override { end(Termination::Abnormal); }
    void end(Termination how) { m_termination.store(how); }

private:
    std::atomic<Termination> m_termination{Termination::Running};
};

/// A workspace with one installed application, or none, that starts it at once.
class FakeWorkspace : public Workspace {
public:
    explicit FakeWorkspace(std::shared_ptr<FakeRunningApplication> application) :
        m_application(std::move(application)) {}

    std::optional<std::string> urlForApplication(const std::string &) const override {
        if (!m_application)
            return std::nullopt;
        return std::string("/opt/fake/application");
    }
    Launch openFiles(const std::vector<std::string> &, const std::string &, const std::vector<std::string> &,
                     const std::vector<std::string> &) override {
        return {m_application, {}};
    }

private:
    const std::shared_ptr<FakeRunningApplication> m_application;
};
