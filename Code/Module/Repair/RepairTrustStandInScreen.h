#pragma once

#include "RepairTrustScreen.h"

#include <QPointer>

#include <atomic>

class QLabel;
class RepairSystemBaseView;

// A simple trust screen: the instructions to unlock the device and tap
// "Trust", and the watcher: one poll of the condition a second on the thread
// pool, a settle of 1.5 s once it turns false, then the completion. The
// waits run on the repair clock (Clock::Repair).
class RepairTrustStandInScreen : public RepairTrustScreen
{
    Q_OBJECT
public:
    explicit RepairTrustStandInScreen(const IOSDevicePtr &device, QObject *parent = nullptr);
    ~RepairTrustStandInScreen() override;

    QWidget *view() override;
    void setIsTwoStep(bool twoStep) override;
    void startListenDeviceState(std::function<bool()> condition, std::function<void()> completed) override;
    void stopListenDeviceTrust() override;

    bool isTwoStep() const { return m_twoStep; }
    bool isListening() const { return m_listening; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *stepsLabel() const { return m_stepsLabel; }

    static constexpr int PollIntervalMs = 1000;
    static constexpr int SettleMs = 1500;

private:
    void poll(quint64 generation);
    void fillTexts();

    // The device the trust screen was opened for.
    IOSDevicePtr m_device;
    bool m_twoStep = true;
    bool m_listening = false;
    quint64 m_generation = 0;
    std::function<bool()> m_condition;
    std::function<void()> m_completed;
    QPointer<RepairSystemBaseView> m_view;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_stepsLabel = nullptr;
};
