#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/: small inputs in each target's
own format (see fuzz_input.h) that reach its main paths. Run again after a
format change; libFuzzer grows the corpus from here."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v): return struct.pack('<B', v & 0xFF)
def u16(v): return struct.pack('<H', v & 0xFFFF)
def u24(v): return struct.pack('<I', v)[:3]
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)


def text(s):
    return u8(len(s)) + b''.join(u16(ord(c)) for c in s)


def patch(offset, data):
    out = b''
    while data:
        chunk, data = data[:255], data[255:]
        out += u24(offset) + u8(len(chunk)) + chunk
        offset += len(chunk)
    return out


END = u24(0) + u8(0)


def utf16z(s):
    return s.encode('utf-16-le') + b'\0\0'


CONFIG = 164812
TABLE = 116928
SLOT = 6496
PROFILE = 1648
PROFILES_AT = 12


def slot_at(mode, key):
    return mode * 6 * SLOT + key * SLOT


def macro(steps):
    """Steps (vk, value) as MacroStep records of 4 bytes, then the end step."""
    return b''.join(u8(vk) + u8(0) + u16(v) for vk, v in steps) + b'\0\0\0\0'


def slot_patches(mode, key, action, steps, play_mode=0, repeat=1, post_delay=0):
    base = slot_at(mode, key)
    return (patch(base + 1, u8(action)) + patch(base + 2, macro(steps)) +
            patch(base + 6482, u8(play_mode)) + patch(base + 6484, u16(repeat) + u16(post_delay)))


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


A, B, CTRL, DELAY = 0x41, 0x42, 0xA2, 0xFF
TYPE_A = [(A, 1), (A, 0)]
CHORD = [(CTRL, 1), (A, 1), (DELAY, 20), (A, 0), (CTRL, 0)]
LEFT_DOWN = [(B, 1)]


def string_table():
    seeds = {
        'profile.xml': b'<r><ManageProfile><Profile>T</Profile></ManageProfile></r>',
        'nested.xml': b'<r><ManageProfile><ManageProfile><Profile>in</Profile>'
                      b'</ManageProfile></ManageProfile><Mode><a>x</a></Mode></r>',
        'entities.xml': b'<?xml version="1.0" encoding="utf-8"?>\n<r><OSD><Item>A &amp; '
                        b'B &lt;1&gt; \xc3\xbc</Item></OSD></r>',
        'malformed.xml': b'<r><ManageProfile><Profile>T</Profile></ManageProfile>',
        'utf16.xml': '<?xml version="1.0" encoding="utf-16"?><r><Section><Item>t</Item>'
                     '</Section></r>'.encode('utf-16'),
        'empty.xml': b'',
    }
    for name, data in seeds.items():
        write('string_table_fuzz', name, data)


def slot_table():
    write('slot_table_fuzz', 'reset', u8(1) + END + u8(0))
    write('slot_table_fuzz', 'macros',
          u8(1) + slot_patches(0, 0, 0x30, TYPE_A, post_delay=50) +
          slot_patches(1, 2, 0x30, CHORD, play_mode=1, repeat=3) +
          slot_patches(2, 5, 0x32, [(A, 0)]) + END + u8(0))
    # Every step of a slot a shortcut: the longest stream of one key.
    long_macro = macro([(0xF0, 1)] * 1359)
    write('slot_table_fuzz', 'long',
          u8(1) + patch(slot_at(0, 0) + 1, u8(0x30)) + patch(slot_at(0, 0) + 2, long_macro) +
          patch(slot_at(0, 1) + 1, u8(0x30)) + patch(slot_at(0, 1) + 2, long_macro) + END + u8(1))


def config_image(profiles, names):
    out = patch(8, u32(profiles))
    for i, (name, slots) in enumerate(names):
        at = PROFILES_AT + i * PROFILE
        out += patch(at, utf16z(name)) + patch(at + 520, utf16z(slots))
    return out


def value(selector, type_, size, patches, name=None):
    head = u8(selector) + (text(name) if selector == 3 else b'')
    return head + u8(type_) + u24(size) + patches + END


def registry():
    REG_BINARY, REG_DWORD, REG_SZ = 3, 4, 1
    config = config_image(2, [('one', 'slots0'), ('two', 'slots1')])
    slots = (slot_patches(0, 0, 0x30, TYPE_A, post_delay=20) +
             slot_patches(0, 1, 0x30, LEFT_DOWN) + slot_patches(1, 0, 0x30, CHORD) +
             slot_patches(0, 2, 0x31, []) + slot_patches(0, 3, 0x32, [(A, 0)]))
    write('registry_profiles_fuzz', 'two-profiles',
          value(0, REG_BINARY, CONFIG, config) + value(3, REG_BINARY, TABLE, slots, 'slots0') +
          value(1, REG_DWORD, 4, patch(0, u32(0))) + value(2, REG_DWORD, 4, patch(0, u32(1))))
    write('registry_profiles_fuzz', 'short-values',
          value(0, REG_BINARY, 1200, config) + value(3, REG_BINARY, 7000, slots, 'slots0') +
          value(2, REG_SZ, 2, patch(0, u16(2))))
    write('registry_profiles_fuzz', 'profile-named-config',
          value(0, REG_BINARY, CONFIG, config) +
          value(3, REG_BINARY, CONFIG, config_image(1, [('x', 'slots1')]), 'one') +
          value(3, REG_BINARY, TABLE + 1, slots, 'slots1') +
          value(1, REG_DWORD, 4, patch(0, u32(1))))


def agent_window():
    """Sequences of 4-byte events (fuzz/agent_events.h) that reach the states
    where keys used to stick: a hold across a mode change, MR, an unplug or a
    second hold; a recording with its target and typed keys; a profile
    switched by the foreground program while a macro repeats."""
    # The first byte of an event picks its op from this table (OpOf in
    # agent_events.cpp); each op is written with its first place in it.
    ops = ('press ' * 5 + 'release ' * 4 + 'wait ' * 4 + 'mode ' * 2 + 'record ' +
           'typed ' * 3 + 'plug ' + 'control ' * 3 + 'foreground ' + 'edit_slot ' * 2 +
           'edit_config reader raw_event raw_message restart session').split()
    assert len(ops) == 32
    (PRESS, RELEASE, MODE, RECORD, TYPED, WAIT, PLUG, CONTROL, FOREGROUND, EDIT_SLOT,
     EDIT_CONFIG, READER, RAW_EVENT, RAW_MESSAGE, RESTART, SESSION) = (
         ops.index(name) for name in
         ('press release mode record typed wait plug control foreground edit_slot edit_config '
          'reader raw_event raw_message restart session').split())
    (SELECT_MODE, SELECT_RECORD_KEY, STOP_REPEAT, RELOAD, APPLY_LIGHTING, REOPEN,
     WRITE_PROFILE, QUERY, CONFIG_WORD, CONFIG_BYTE, TIMER, UNINSTALL) = range(12)
    HOLD_KIND, PRESS_ONLY_KIND, LONG_PAUSE_KIND = 5, 7, 8
    # A long pause's parameter: 253 % 64 x 250 ms (15.25 s) in each play,
    # counted (253 % 4).
    LONG_COUNTED = 253
    SWITCH_OFF = 0
    GAME = 0
    LOCK, UNLOCK = 0, 1
    G1, G2, G3, G4, G5, G6 = range(6)  # G3 while held, G4 toggled, G5 hold key (M1)
    KEY_W, KEY_A, CANCEL = 0x57, 0x41, 3

    def ev(op, a=0, b=0, c=0):
        return bytes([op, a & 0xFF, b & 0xFF, c & 0xFF])

    def wait(ms):
        return ev(WAIT, ms & 0xFF, ms >> 8)

    def tap(key, ms=60):
        return ev(PRESS, key) + wait(ms) + ev(RELEASE, key)

    def typed(vk):
        return ev(TYPED, vk, 0) + wait(30) + ev(TYPED, vk, 1)

    seeds = {
        'every-key': b''.join(tap(k, 200) for k in range(6)) + tap(G4) + wait(100),
        'hold-then-mode-key': ev(PRESS, G5) + wait(600) + ev(MODE, 1) + wait(100) +
        ev(RELEASE, G5) + wait(200),
        'hold-then-mr': ev(PRESS, G5) + wait(500) + ev(RECORD, 0) + ev(RELEASE, G5) + wait(200),
        'hold-then-unplug': ev(PRESS, G5) + wait(500) + ev(PLUG, 0) + wait(200) +
        ev(PLUG, 1) + ev(RELEASE, G5),
        'hold-handed-over': ev(EDIT_SLOT, G6, HOLD_KIND, 3) + ev(PRESS, G5) + wait(500) +
        ev(PRESS, G6) + wait(100) + ev(RELEASE, G5) + wait(300) + ev(RELEASE, G6),
        'while-held-then-lock': ev(PRESS, G3) + wait(100) + ev(SESSION, LOCK) + wait(100) +
        ev(SESSION, UNLOCK) + ev(RELEASE, G3),
        'recording': ev(RECORD, 0) + ev(PRESS, G1) + ev(RELEASE, G1) + typed(KEY_A) +
        typed(KEY_W) + ev(RECORD, 1) + tap(G1),
        'recording-ends-with-key-down': ev(RECORD, 0) + ev(PRESS, G2) + ev(RELEASE, G2) +
        ev(TYPED, KEY_W, 0) + ev(RECORD, 1) + tap(G2) + ev(PRESS, G2) + wait(300),
        'recording-by-control': ev(CONTROL, SELECT_MODE, 4) + ev(CONTROL, SELECT_RECORD_KEY, 2) +
        typed(KEY_A) + ev(CONTROL, SELECT_MODE, 4, 1) + ev(PRESS, G3) + wait(200) +
        ev(RELEASE, G3),
        'toggle-then-game-in-front': ev(PRESS, G4) + ev(RELEASE, G4) + wait(100) +
        ev(FOREGROUND, GAME, 1) + wait(200) + ev(PRESS, G1) + wait(300) + ev(RELEASE, G1),
        'toggle-then-ctrl-break': ev(PRESS, G4) + ev(RELEASE, G4) + wait(300) + typed(CANCEL),
        'press-only-macro': ev(MODE, 1) + tap(G1) + tap(G2) + ev(MODE, 0) +
        ev(EDIT_SLOT, G6, PRESS_ONLY_KIND, 2) + tap(G6),
        'switched-off-while-held': ev(PRESS, G5) + wait(500) + ev(EDIT_CONFIG, SWITCH_OFF, 1) +
        ev(RELEASE, G5) + ev(EDIT_CONFIG, SWITCH_OFF, 0),
        'restart-while-held': ev(PRESS, G5) + ev(PRESS, G3) + wait(300) + ev(RESTART) +
        tap(G1),
        'write-profile-while-repeating': ev(PRESS, G4) + ev(RELEASE, G4) +
        ev(CONTROL, WRITE_PROFILE, 0) + ev(CONTROL, WRITE_PROFILE, 1) + wait(100),
        # Fourteen plays of 15 s queued: each stopped in turn, they play out
        # for longer than any one job may (three minutes).
        'long-counted-macro-queued': ev(EDIT_SLOT, G1, LONG_PAUSE_KIND, LONG_COUNTED) +
        (ev(PRESS, G1) + ev(RELEASE, G1)) * 14,
        'reader-and-raw': ev(READER, 0xD0) + ev(READER, 0xD0, 0, 0) + ev(READER, 0xF2) +
        ev(RAW_EVENT, 0xD1) + ev(RAW_EVENT, 0xD1, 0, 0x80) + ev(RAW_EVENT, 0xFD, 0xFF) +
        ev(RAW_EVENT, 0xFE, 0xFF) + ev(RAW_MESSAGE, 0x00, 0x03, 1) + ev(CONTROL, REOPEN) +
        ev(CONTROL, TIMER, 1) + ev(CONTROL, UNINSTALL) + ev(CONTROL, QUERY, 2) + wait(2100),
        # A press the reader fetched is posted on its way back to the
        # semaphore; the play-out's release, sent straight to the window,
        # must not overtake it (a finding of the fuzzer).
        'reader-press-then-release': ev(PLUG, 0) + ev(RESTART) + ev(RAW_EVENT, 0xD1) +
        ev(READER, 0xD0),
    }
    for name, data in seeds.items():
        write('agent_window_fuzz', name, data)


def profile_file():
    """d73ctl's files: both formats, "raw" runs, and the encodings an editor
    may save."""
    minimal = ('{"format": 2, "agent_disabled": false, "osd_enabled": false,\n'
               ' "current_profile": 1, "current_mode": 2,\n'
               ' "profiles": [{"name": "Jeu \\u2713", "slot_value": "1", "keys": {}}]}\n')
    rich = r'''{
  "format": 2,
  "agent_disabled": true,
  "osd_enabled": true,
  "profiles": [
    {
      "name": "Game",
      "slot_value": "slots-game",
      "linked_program": "game.exe",
      "switch_lock": true,
      "lighting": [{}, {"colour": "#0080FF", "effect": true, "effect_kind": "colour_cycle",
                        "speed_index": 3}, {"reserved1": "0xDEADBEEF"}],
      "keys": {
        "M1": {
          "G1": {
            "action": "macro", "play": "repeat_count", "repeat_count": 3,
            "macro": [
              {"key": "LCtrl", "down": true}, {"key": "C", "down": true}, {"delay_ms": 20},
              {"key": "C", "down": false}, {"key": "LCtrl", "down": false},
              {"shortcut": "copy"}, {"key": 233, "down": true}
            ],
            "raw": [{"offset": 32, "hex": "05"}]
          },
          "G2": {"action": "launch", "program": "C:\\Games\\run.exe"},
          "G3": {"action": "hold_key", "macro": [{"key": "Space", "down": true}],
                 "record_delay": "random", "random_delay_max_ms": 300}
        },
        "M3": {"G6": {"action": 57, "play": 7, "reserved_text_hex": "6b006500",
                      "reserved_word": "0x0000", "key_index": 9,
                      "raw": [{"offset": 22, "hex": "510001"}, {"offset": 6483, "hex": "ab"}]}}
      }
    },
    {"name": "Office", "slot_value": "slots-office", "keys": null}
  ],
  "raw": [{"offset": 1696, "hex": "2d006f006c006400"}]
}
'''
    old = ('{"format": 1, "profiles": [{"name": "a", "slot_value": "1", "linked_program": "",'
           ' "switch_lock": false, "lighting": [{"colour": "#FF0000", "effect": false,'
           ' "effect_kind": 0, "speed_index": 6, "screen_saver_only": false}, {}, {}],'
           ' "keys": {"M1": {"G1": {"action": "none", "play": "once", "repeat_count": 1,'
           ' "post_delay_ms": 50, "record_delay": "fixed", "fixed_delay_ms": 50,'
           ' "random_delay_max_ms": 1000, "program": "", "macro": []}}}}]}')
    write('profile_file_fuzz', 'minimal.json', minimal.encode('utf-8'))
    write('profile_file_fuzz', 'rich.json', rich.encode('utf-8'))
    write('profile_file_fuzz', 'format1.json', old.encode('utf-8'))
    write('profile_file_fuzz', 'utf16.json', minimal.encode('utf-16'))
    write('profile_file_fuzz', 'bom.json', b'\xef\xbb\xbf' + minimal.encode('utf-8'))
    write('profile_file_fuzz', 'duplicate.json',
          b'{"profiles": [{"name": "a", "name": "b", "slot_value": "1"}]}')


def main():
    profile_file()
    string_table()
    slot_table()
    registry()
    agent_window()
    return 0


if __name__ == '__main__':
    sys.exit(main())
