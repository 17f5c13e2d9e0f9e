// The contract on the sim desktop: an application is a team of an app id the
// driver adds (found through the desktop entries, as a desktop that knows no
// executable does); every change is made by the driver's own calls, so
// nothing waits. The sim stacks as a well-behaved desktop does: a new window
// and an activated one in front.
#include <algorithm>
#include <map>

#include "contract_driver.h"
#include "sim_desktop.h"

namespace trelin_contract {
namespace {

using platform::sim::SimDesktop;

class SimDriver : public Driver {
public:
    bool Start(std::string*) override {
        sim_ = std::make_unique<SimDesktop>();
        return true;
    }
    Source& Windows() override { return sim_->Windows(); }
    bool Until(const std::function<bool()>& check, double) override { return check(); }

    int StartApp(const std::string& appId) override {
        teams_.push_back(sim_->AddAppTeam(appId));
        return static_cast<int>(teams_.size()) - 1;
    }
    int32_t OpenWindow(int app, const std::string& title) override {
        if (app < 0 || app >= static_cast<int>(teams_.size()))
            return -1;
        const int32_t token = sim_->AddWindow(teams_[app], title);
        stacking_.insert(stacking_.begin(), token);
        return token;
    }
    bool SetTitle(int32_t token, const std::string& title) override {
        sim_->SetTitle(token, title);
        return true;
    }
    bool Close(int32_t token) override {
        sim_->RemoveWindow(token);
        std::erase(stacking_, token);
        return true;
    }
    bool Activate(int32_t token) override {
        auto d = sim_->Describe(token);
        if (!d)
            return false;
        // As a desktop tells of activations: only when the active team changes.
        sim_->Raise(token);
        if (sim_->ActiveTeam() != d->team)
            sim_->Activate(d->team);
        std::erase(stacking_, token);
        stacking_.insert(stacking_.begin(), token);
        return true;
    }
    bool IsActive(int32_t token) override {
        auto d = sim_->Describe(token);
        if (!d || sim_->ActiveTeam() != d->team)
            return false;
        const auto tokens = sim_->TokensOf(d->team);
        return !tokens.empty() && tokens.front() == token;
    }
    bool IsMinimised(int32_t token) override {
        auto d = sim_->Describe(token);
        return d && d->minimized;
    }
    bool Minimises() override { return true; }
    std::vector<int32_t> FrontFirst(const std::vector<int32_t>& tokens) override {
        std::vector<int32_t> order;
        for (int32_t token : stacking_)
            if (std::find(tokens.begin(), tokens.end(), token) != tokens.end())
                order.push_back(token);
        return order;
    }
    size_t LongestTitle() override { return 64 << 10; }
    bool RepairsTitles() override { return false; }

private:
    std::unique_ptr<SimDesktop> sim_;
    std::vector<int32_t> teams_;
    std::vector<int32_t> stacking_;  // the driver's own account: front first
};

}  // namespace

std::vector<DriverKind> ContractKinds() {
    return {DriverKind{"sim", [] { return std::make_unique<SimDriver>(); }}};
}

}  // namespace trelin_contract
