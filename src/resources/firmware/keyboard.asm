; ==========================================================================
; The keyboard: PS/2 scan code set 2 through the gate array.
;
; The interrupt handler puts every byte the keyboard sends into a ring of
; 64 bytes (replies to commands are kept apart in V_KBREPLY). KeyPoll takes
; bytes from the ring and decodes them: E0 and E1 prefixes, F0 for a
; release, Shift, Ctrl and Caps Lock. Keys give ASCII, or K_UP and the other
; codes above 0x7F for the cursor keys, 0x90-0x9B for F1-F12.
; ==========================================================================

; KbdGetRaw: C set and A = the next byte from the ring, C clear when it is
; empty. Clobbers DE HL.
KbdGetRaw:
        ld a,(V_KBTAIL)
        ld hl,V_KBHEAD
        cp (hl)
        ret z                   ; empty (and carry clear)
        ld e,a
        ld d,V_KBRING/256
        inc a
        and 63
        ld (V_KBTAIL),a
        ld a,(de)               ; (V_KBRING starts a page)
        scf
        ret

; KbdReset: forget the prefixes and the modifiers held (after KEYS, which
; takes the raw bytes itself).
KbdReset:
        xor a
        ld (V_KBEXT),a
        ld (V_KBBRK),a
        ld (V_KBSKIP),a
        ld (V_SHIFT),a
        ld (V_CTRL),a
        ld (V_KBHELD),a
        ret

; KeyPoll: C set and A = a key when a key press is waiting, C clear when
; not. Clobbers BC DE HL.
KeyPoll:
        call KbdGetRaw
        ret nc
        ld c,a
        ld a,(V_KBSKIP)
        or a
        jr z,kp_byte
        ld a,c                  ; inside Pause's E1 sequence: up to its 0x77
        cp 0x77
        jr nz,KeyPoll
        xor a
        ld (V_KBSKIP),a
        ld (V_KBBRK),a
        jr KeyPoll
kp_byte:
        ld a,c
        cp 0xE1
        jr nz,kp_note1
        ld a,1
        ld (V_KBSKIP),a
        jr KeyPoll
kp_note1:
        cp 0xE0
        jr nz,kp_noe0
        ld a,1
        ld (V_KBEXT),a
        jr KeyPoll
kp_noe0:
        cp 0xF0
        jr nz,kp_code
        ld a,1
        ld (V_KBBRK),a
        jr KeyPoll
kp_code:                        ; C = code, D = extended, E = released
        ld a,(V_KBEXT)
        ld d,a
        ld a,(V_KBBRK)
        ld e,a
        xor a
        ld (V_KBEXT),a
        ld (V_KBBRK),a
        ld a,c
        cp 0x12                 ; left Shift (E0 12 is a fake shift: ignored)
        jr nz,kp_nols
        ld a,d
        or a
        jr nz,KeyPoll
        ld b,1
        ld hl,V_SHIFT
        jr kp_modifier
kp_nols:
        cp 0x59                 ; right Shift
        jr nz,kp_nors
        ld b,2
        ld hl,V_SHIFT
        jr kp_modifier
kp_nors:
        cp 0x14                 ; Ctrl, left or (E0) right
        jr nz,kp_noctrl
        ld b,1
        ld a,d
        or a
        jr z,kp_lctrl
        ld b,2
kp_lctrl:
        ld hl,V_CTRL
kp_modifier:                    ; set or clear bits B of (HL)
        ld a,e
        or a
        ld a,b
        jr nz,kp_modoff
        or (hl)
        ld (hl),a
        jr KeyPoll
kp_modoff:
        cpl
        and (hl)
        ld (hl),a
        jp KeyPoll
kp_noctrl:
        ld hl,V_KBHELD          ; the key held: code, then E0 or not
        ld a,e
        or a
        jr z,kp_make
        ld a,c                  ; a release: no longer held
        cp (hl)
        jp nz,KeyPoll
        inc hl
        ld a,d
        cp (hl)
        jp nz,KeyPoll
        dec hl
        ld (hl),0
        jp KeyPoll
kp_make:
        ld a,c                  ; the key held again with no release between:
        cp (hl)                 ; the keyboard repeats it
        ld (hl),c
        inc hl
        jr nz,kp_first
        ld a,d
        cp (hl)
        jr nz,kp_first
        ld a,c                  ; Caps Lock does not repeat...
        cp 0x58
        jp z,KeyPoll
        ld a,(V_KBNOREP)        ; ...nor a key held while the drive's motor
        or a                    ; ran: the emulator may run fast then, and a
        jp nz,KeyPoll           ; key held for a moment would repeat many times
kp_first:
        ld (hl),d
        ld a,(V_MOTORON)
        ld (V_KBNOREP),a
        ld a,c
        cp 0x58                 ; Caps Lock
        jr nz,kp_nocaps
        ld a,(V_CAPS)
        xor 1
        ld (V_CAPS),a
        ld a,1
        ld (V_LEDPEND),a
        jp KeyPoll
kp_nocaps:
        ld a,d
        or a
        jr z,kp_plain
        ld hl,KeyExtended       ; E0 codes: a short list
kp_ext:
        ld a,(hl)
        or a
        jp z,KeyPoll            ; not one the console uses
        inc hl
        cp c
        ld a,(hl)
        inc hl
        jr nz,kp_ext
        scf
        ret
kp_plain:
        ld a,c
        cp 0x84
        jp nc,KeyPoll
        ld hl,KeyNormal
        ld a,(V_SHIFT)
        or a
        jr z,kp_table
        ld hl,KeyShifted
kp_table:
        ld b,0
        add hl,bc
        ld a,(hl)
        or a
        jp z,KeyPoll
        ld c,a
        and 0xDF                ; a letter?
        cp 'A'
        jr c,kp_noswap
        cp 'Z'+1
        jr nc,kp_noswap
        ld a,(V_CAPS)
        or a
        jr z,kp_noswap
        ld a,c                  ; Caps Lock swaps the case
        xor 0x20
        ld c,a
kp_noswap:
        ld a,(V_CTRL)
        or a
        jr z,kp_done
        ld a,c                  ; Ctrl with a letter or @ [ \ ] ^ _: 0-31
        cp 0x40
        jr c,kp_done
        cp 0x80
        jr nc,kp_done
        and 0x1F
        ld c,a
kp_done:
        ld a,c
        scf
        ret

; KbdCommand: send byte A to the keyboard and wait (about 0.3 s at most)
; for the reply B. Z set when it came. Needs interrupts on. Clobbers AF DE HL.
KbdCommand:
        ld e,a
        xor a
        ld (V_KBREPLY),a
        di
        ld a,e
        out (P_KBDATA),a
        ld a,1                  ; 1: the data byte goes to the keyboard
        out (P_KBCTRL),a
        xor a
        out (P_KBCTRL),a
        ei
        ld de,(V_TICKS)
kc_wait:
        ld a,(V_KBREPLY)
        cp b
        ret z
        halt
        ld hl,(V_TICKS)
        or a
        sbc hl,de
        ld a,h
        or a
        jr nz,kc_late
        ld a,l
        cp 50
        jr c,kc_wait
kc_late:
        or 1                    ; NZ: no reply
        ret

; KbdInit: reset the keyboard, set the repeat to 0.5 s and about 14 a
; second, lights off. A keyboard that does not answer is left as it is.
KbdInit:
        xor a
        out (P_KBCTRL),a        ; not inhibited
        ld a,0xFF               ; reset: FA, then AA after the self-test
        ld b,0xAA
        call KbdCommand
        ld a,0xF3               ; typematic rate and delay
        ld b,0xFA
        call KbdCommand
        ld a,0x27               ; delay 0.5 s, rate code 7
        ld b,0xFA
        call KbdCommand
        ; fall through: the lights
; KbdLights: the Caps Lock light as V_CAPS says.
KbdLights:
        xor a
        ld (V_LEDPEND),a
        ld a,0xED
        ld b,0xFA
        call KbdCommand
        ld a,(V_CAPS)
        or a
        jr z,kl_bits
        ld a,4                  ; bit 2: Caps Lock
kl_bits:
        ld b,0xFA
        jp KbdCommand

; E0 codes the console understands: code, key.
KeyExtended:
        defb 0x5A,13            ; keypad Enter
        defb 0x4A,'/'           ; keypad /
        defb 0x75,K_UP
        defb 0x72,K_DOWN
        defb 0x6B,K_LEFT
        defb 0x74,K_RIGHT
        defb 0x6C,K_HOME
        defb 0x69,K_END
        defb 0x70,K_INS
        defb 0x71,K_DEL
        defb 0x7D,K_PGUP
        defb 0x7A,K_PGDN
        defb 0

; set-2 code -> character without Shift (0 = no character)
KeyNormal:
        defb 0x00,0x98,0x00,0x94,0x92,0x90,0x91,0x9B   ; 00: - F9 - F5 F3 F1 F2 F12
        defb 0x00,0x99,0x97,0x95,0x93,0x09,0x60,0x00   ; 08: - F10 F8 F6 F4 TAB ` -
        defb 0x00,0x00,0x00,0x00,0x00,0x71,0x31,0x00   ; 10: - - - - - q 1 -
        defb 0x00,0x00,0x7A,0x73,0x61,0x77,0x32,0x00   ; 18: - - z s a w 2 -
        defb 0x00,0x63,0x78,0x64,0x65,0x34,0x33,0x00   ; 20: - c x d e 4 3 -
        defb 0x00,0x20,0x76,0x66,0x74,0x72,0x35,0x00   ; 28: - SP v f t r 5 -
        defb 0x00,0x6E,0x62,0x68,0x67,0x79,0x36,0x00   ; 30: - n b h g y 6 -
        defb 0x00,0x00,0x6D,0x6A,0x75,0x37,0x38,0x00   ; 38: - - m j u 7 8 -
        defb 0x00,0x2C,0x6B,0x69,0x6F,0x30,0x39,0x00   ; 40: - , k i o 0 9 -
        defb 0x00,0x2E,0x2F,0x6C,0x3B,0x70,0x2D,0x00   ; 48: - . / l ; p - -
        defb 0x00,0x00,0x27,0x00,0x5B,0x3D,0x00,0x00   ; 50: - - ' - [ = - -
        defb 0x00,0x00,0x0D,0x5D,0x00,0x5C,0x00,0x00   ; 58: - - CR ] - \ - -
        defb 0x00,0x5C,0x00,0x00,0x00,0x00,0x08,0x00   ; 60: - \ - - - - BS -
        defb 0x00,0x31,0x00,0x34,0x37,0x00,0x00,0x00   ; 68: - 1 - 4 7 - - -
        defb 0x30,0x2E,0x32,0x35,0x36,0x38,0x1B,0x00   ; 70: 0 . 2 5 6 8 ESC -
        defb 0x9A,0x2B,0x33,0x2D,0x2A,0x39,0x00,0x00   ; 78: F11 + 3 - * 9 - -
        defb 0x00,0x00,0x00,0x96   ; 80: - - - F7

; set-2 code -> character with Shift
KeyShifted:
        defb 0x00,0x98,0x00,0x94,0x92,0x90,0x91,0x9B   ; 00: - F9 - F5 F3 F1 F2 F12
        defb 0x00,0x99,0x97,0x95,0x93,0x09,0x7E,0x00   ; 08: - F10 F8 F6 F4 TAB ~ -
        defb 0x00,0x00,0x00,0x00,0x00,0x51,0x21,0x00   ; 10: - - - - - Q ! -
        defb 0x00,0x00,0x5A,0x53,0x41,0x57,0x40,0x00   ; 18: - - Z S A W @ -
        defb 0x00,0x43,0x58,0x44,0x45,0x24,0x23,0x00   ; 20: - C X D E $ # -
        defb 0x00,0x20,0x56,0x46,0x54,0x52,0x25,0x00   ; 28: - SP V F T R % -
        defb 0x00,0x4E,0x42,0x48,0x47,0x59,0x5E,0x00   ; 30: - N B H G Y ^ -
        defb 0x00,0x00,0x4D,0x4A,0x55,0x26,0x2A,0x00   ; 38: - - M J U & * -
        defb 0x00,0x3C,0x4B,0x49,0x4F,0x29,0x28,0x00   ; 40: - < K I O ) ( -
        defb 0x00,0x3E,0x3F,0x4C,0x3A,0x50,0x5F,0x00   ; 48: - > ? L : P _ -
        defb 0x00,0x00,0x22,0x00,0x7B,0x2B,0x00,0x00   ; 50: - - " - { + - -
        defb 0x00,0x00,0x0D,0x7D,0x00,0x7C,0x00,0x00   ; 58: - - CR } - | - -
        defb 0x00,0x7C,0x00,0x00,0x00,0x00,0x08,0x00   ; 60: - | - - - - BS -
        defb 0x00,0x31,0x00,0x34,0x37,0x00,0x00,0x00   ; 68: - 1 - 4 7 - - -
        defb 0x30,0x2E,0x32,0x35,0x36,0x38,0x1B,0x00   ; 70: 0 . 2 5 6 8 ESC -
        defb 0x9A,0x2B,0x33,0x2D,0x2A,0x39,0x00,0x00   ; 78: F11 + 3 - * 9 - -
        defb 0x00,0x00,0x00,0x96   ; 80: - - - F7
