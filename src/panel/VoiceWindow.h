#pragma once

#include <QWidget>
#include <memory>

#include "control/ControllerMailbox.h"
#include "control/MidiVoiceControl.h"

class MidiInput;
class PianoKeyboard;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class SynthSettings;

// The "Voice" window: plays the live glottal source. A choice between the recorded pulse train
// (the default) and the live voice; the pitch in Hz with its note name; a two-octave keyboard
// whose keys sing their note while held (the glottis sounds while a key is down); voice quality
// (Rd), breath, vibrato rate and depth, portamento; and the MIDI input, chosen from the list of
// the system's MIDI sources or as the program's own port "phonarium".
//
// Everything it sets is a relaxed atomic of the settings' voice record (or the glottis switch),
// read by the audio thread at its next glottal period, so the window needs no engine. What a MIDI
// controller does to the tract and the volume arrives in a mailbox that a timer (about 30 Hz)
// drains and hands to the panel as requests for its own sliders; the same timer shows the pitch
// and glottis that a MIDI keyboard set.
class VoiceWindow : public QWidget {
    Q_OBJECT

public:
    explicit VoiceWindow(SynthSettings& settings, QWidget* parent = nullptr);
    ~VoiceWindow() override;

    // One update: controller moves out of the mailbox, the controls follow the settings.
    void refresh();
    // Lists the MIDI sources again (the first call reaches the MIDI system).
    void refreshInputs();
    // Chooses an entry of the input list: 0 none, 1 the own port, 2.. a source.
    void chooseInput(int index);

    // Note names in equal temperament: "A3", "C#4"; the nearest note and its cents: "A3 +12".
    static QString noteName(double hz);

    QRadioButton* recordedButton() const { return recordedButton_; }
    QRadioButton* liveButton() const { return liveButton_; }
    QSlider* pitchSlider() const { return pitchSlider_; }
    QLabel* pitchText() const { return pitchText_; }
    PianoKeyboard* keyboard() const { return keyboard_; }
    QSlider* qualitySlider() const { return qualitySlider_; }
    QSlider* breathSlider() const { return breathSlider_; }
    QSlider* vibratoRateSlider() const { return vibratoRateSlider_; }
    QSlider* vibratoDepthSlider() const { return vibratoDepthSlider_; }
    QSlider* portamentoSlider() const { return portamentoSlider_; }
    QComboBox* inputList() const { return inputList_; }
    QLabel* midiText() const { return midiText_; }
    MidiInput* midiInput() const { return midi_.get(); }
    ControllerMailbox& mailbox() { return mailbox_; }

signals:
    // A MIDI controller moved area slider `index` (0 = glottis) to a panel slider position.
    void areaSliderRequested(int index, int position);
    // A MIDI controller set the volume, in percent.
    void volumeRequested(int percent);
    // The glottis switch changed outside the panel (a key, a MIDI note).
    void glottisChanged(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void showValues();
    void setPitchFromSlider(int position);
    void showPitch(double hz);

    SynthSettings& settings_;
    ControllerMailbox mailbox_;
    MidiVoiceControl screenKeys_;  // the on-screen keyboard (window thread)
    MidiVoiceControl midiKeys_;    // the MIDI input (RtMidi's thread)
    std::unique_ptr<MidiInput> midi_;
    bool lastGlottis_ = false;

    QRadioButton* recordedButton_ = nullptr;
    QRadioButton* liveButton_ = nullptr;
    QSlider* pitchSlider_ = nullptr;
    QLabel* pitchText_ = nullptr;
    PianoKeyboard* keyboard_ = nullptr;
    QSlider* qualitySlider_ = nullptr;
    QLabel* qualityText_ = nullptr;
    QSlider* breathSlider_ = nullptr;
    QSlider* vibratoRateSlider_ = nullptr;
    QSlider* vibratoDepthSlider_ = nullptr;
    QSlider* portamentoSlider_ = nullptr;
    QLabel* vibratoText_ = nullptr;
    QLabel* portamentoText_ = nullptr;
    QLabel* breathText_ = nullptr;
    QComboBox* inputList_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QLabel* midiText_ = nullptr;
    QTimer* timer_ = nullptr;
};
