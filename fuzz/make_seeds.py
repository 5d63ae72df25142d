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
    G1 = 0xD0
    RELEASE = 0x80000000
    table = (slot_patches(0, 0, 0x30, TYPE_A, post_delay=10) +
             slot_patches(0, 1, 0x30, CHORD, play_mode=1, repeat=3) +
             slot_patches(0, 2, 0x30, TYPE_A, play_mode=2) +
             slot_patches(0, 3, 0x30, LEFT_DOWN, play_mode=3) +
             slot_patches(0, 4, 0x32, [(A, 0)]) + slot_patches(0, 5, 0x31, []))
    head = END + table + END

    def dev(code):
        return u8(1) + u32(code)

    def reader(key, release=False):
        return u8(0) + u8(key) + u8(1 if release else 0)

    def message(choice, w=0, l=0, post=False):
        return u8(3) + u8(choice) + u32(w) + u32(l) + u8(1 if post else 0)

    def hook(vk, flags):
        return u8(2) + u8(vk) + u8(flags)

    def later(ms):
        return u8(5) + u16(ms)

    write('agent_window_fuzz', 'keys',
          head + dev(G1) + dev(G1 | RELEASE) + dev(G1 + 1) + later(200) + dev(G1 + 1 | RELEASE) +
          dev(G1 + 2) + later(300) + dev(G1 + 2 | RELEASE) + dev(G1 + 3) + later(100) +
          dev(G1 + 3) + dev(G1 + 4) + later(600) + dev(G1 + 4 | RELEASE))
    write('agent_window_fuzz', 'reader-and-plug',
          head + reader(G1) + reader(G1, True) + u8(4) + u8(0) + u8(4) + u8(1) + reader(0xF2) +
          reader(0xFB) + later(2100))
    write('agent_window_fuzz', 'recording',
          head + dev(0xF6) + dev(G1) + hook(A, 0) + hook(A, 0x80) + later(30) + hook(B, 0) +
          hook(B, 0x80) + dev(0xF7))
    write('agent_window_fuzz', 'control',
          head + message(0) + message(2, 1) + message(1, 0, 0, True) + message(4) +
          message(10, 0, 0) + message(11, 0, 0) + message(9) + message(6) + message(5) +
          message(12) + message(8, 2) + message(14, 1) + later(2500))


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
