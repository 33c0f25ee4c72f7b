/*
 * Stands in for the screen and the serial port with plain public members, so that a test can drive
 * the model and then read back what arrived. Members such as the fields, the boxes and the caption
 * keep only the latest value, while the vectors grow in call order. Some of it flows back: the
 * list texts, the window's place and the port's number, speed and open state come out again
 * through the getters, so a test can also set them beforehand.
 */
#pragma once
// The window model's surroundings in a test: a view that records what it is told and a port that
// records how it is driven.
#include "serial/port_control.h"
#include "window/window_view.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolvanic {

struct RecordingView final : WindowView {
    std::map<Field, std::string> fields;
    DropDownModel ports, bauds;
    std::map<WindowBox, bool> boxes;
    std::vector<bool> stale; // each change of the values' greying
    std::vector<std::string> hints, errors, dismissed, raw, waited;
    // One entry per hint, at the same index as its text in hints.
    std::vector<int> hintRooms;
    std::vector<StationLine> stationLines;
    // The stopping of the timers and the end of the window go in here too, so a test can compare
    // their order with the sizing.
    std::vector<std::string> calls; // the placing and sizing, in order
    WindowPlace place;
    std::string caption, opened;
    bool expanded = false;

    void showField(Field field, const std::string &text) override { fields[field] = text; }
    void showLists(const DropDownModel &p, const DropDownModel &b) override { ports = p, bauds = b; }
    void setBox(WindowBox box, bool ticked) override { boxes[box] = ticked; }
    void showStale(bool s) override { stale.push_back(s); }
    void showHint(const std::string &text, int room) override
    {
        hints.push_back(text);
        hintRooms.push_back(room);
    }
    void showError(const std::string &message) override { errors.push_back(message); }
    void showErrorAndWait(const std::string &message) override { waited.push_back(message); }
    void showStationLine(const StationLine &line) override { stationLines.push_back(line); }
    void dismissError(const std::string &message) override { dismissed.push_back(message); }
    // Forgets the earlier lines, so raw holds just those appended since the last clearing.
    void clearRawData() override { raw.clear(); }
    void appendRawData(const std::string &line) override { raw.push_back(line); }
    void showDataArea(bool e) override
    {
        expanded = e;
        calls.push_back(e ? "expanded" : "collapsed");
    }
    void setHeightLimits(int minimum, int maximum) override
    {
        calls.push_back("limits " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    void placeWindow(const WindowPlace &p) override
    {
        // Kept whole for windowPlace to return; the entry in calls has left, top and width, such
        // as "place 10,20 300".
        place = p;
        calls.push_back("place " + std::to_string(p.left) + "," + std::to_string(p.top) + " " + std::to_string(p.width));
    }
    WindowPlace windowPlace() const override { return place; }
    std::string portListText() const override { return ports.text; }
    std::string baudListText() const override { return bauds.text; }
    void keepOnScreen() override { calls.push_back("keep on screen"); }
    void setCaption(const std::string &c) override { caption = c; }
    void openWithViewer(const std::string &path) override { opened = path; }
    void stopTimers() override { calls.push_back("timers stopped"); }
    void endWindow() override { calls.push_back("window ended"); }
};

struct RecordingPort final : PortControl {
    int com = 0;
    std::int32_t speed = 4800;
    bool open = false;
    bool gpsd = false;
    std::vector<std::string> openings; // "COM<n> at <baud>" at each opening
    std::function<std::string(int)> deviceOf; // the device at a COM number, for a refusal's words
    void setComNumber(int n) override { com = n; }
    int comNumber() const override { return com; }
    void setBaud(std::int32_t b) override { speed = b; }
    std::int32_t baud() const override { return speed; }
    void setOpen(bool on) override
    {
        // Only a change from closed to open counts, so opening an open port adds nothing. The
        // entry takes the number and speed of that moment: with com 3 and the default speed it
        // reads "COM3 at 4800", and later changes leave it alone.
        if (on && !open)
            openings.push_back("COM" + std::to_string(com) + " at " + std::to_string(speed));
        open = on;
    }
    bool isOpen() const override { return open; }
    void useGpsd(bool on) override { gpsd = on; }
    void setMonitoring(bool) override {}
    // Calling an empty std::function would throw, so without a deviceOf the answer is an empty
    // string.
    std::string deviceFile() const override { return deviceOf ? deviceOf(com) : std::string(); }
};

} // namespace tolvanic
