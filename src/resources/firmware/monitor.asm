; ==========================================================================
; The monitor: the prompt, the command table and the commands.
;
; A command line is a word (any case) and its arguments, separated by
; spaces. Addresses and bytes are hexadecimal, colours, durations, dates
; and times decimal. A command that finds something wrong prints one line
; saying what, and the prompt comes back.
; ==========================================================================

Monitor:
        ld sp,STACKTOP          ; every command starts on a fresh stack
        call RestBank
        ld hl,Monitor           ; a disc failure ends the command
        ld (V_ERRGO),hl
        ld (V_ERRSP),sp
        xor a
        ld (V_QUIET),a
        ei
        call FreshLine
        ld hl,S_Prompt
        call PrintStr
        call ScreenBusy         ; the rest of the row blank: a program's
        ld a,(V_CURROW)         ; screen may have left text there
        ld b,a
        ld c,2
        call EraseToEnd
        ld a,(V_SUBMIT)         ; a batch job's next line...
        or a
        jr z,mon_keys
        call SubNext
        push af
        xor a
        ld (V_QUIET),a
        pop af
        jr c,mon_keys
        ld hl,V_LINE            ; ...shown as if typed
        call PrintStr
        jr mon_line
mon_keys:
        ld a,1                  ; ...or the keyboard's
        ld (V_PROMPT),a
        call GetLine
        xor a
        ld (V_PROMPT),a
mon_line:
        call NewLine
        call Execute
        jr Monitor

; Fail: print the message at HL and go back to the prompt.
Fail:
        call FreshLine
        call PrintLine
        jr Monitor

; Execute: the command in V_LINE.
Execute:
        ld a,(V_DRIVE)          ; a path's drive unless it names one
        ld (V_PATHDEF),a
        ld hl,V_LINE
        call SkipSpaces
        ret z                   ; an empty line
        ld (V_ARGP),hl          ; (the word, for the message)
        ld de,V_TMP+40
        ld b,9
ex_word:
        ld a,(hl)
        or a
        jr z,ex_end
        cp ' '
        jr z,ex_end
        and 0xDF                ; upper case (only letters can match)
        ld (de),a
        inc de
        inc hl
        djnz ex_word
        jr ex_unknown           ; longer than any command
ex_end:
        xor a
        ld (de),a
        ld a,(V_TMP+41)         ; "A:" or "B:" alone: the current drive
        cp ':'&0xDF
        jr nz,ex_table
        ld a,(V_TMP+42)
        or a
        jp z,CmdDriveLetter
ex_table:
        push hl
        ld hl,CmdTable
ex_search:
        ld a,(hl)
        or a
        jr z,ex_notfound
        ld de,V_TMP+40
        call StrEq
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        jr nz,ex_search
        pop hl                  ; HL = the arguments
        push de
        ret                     ; to the command, which returns to Monitor
ex_notfound:
        pop hl
ex_unknown:
        ld hl,(V_ARGP)          ; perhaps a program on the disc
        jp TryProgram
ex_unknownold:
        call FreshLine
        ld hl,S_Unknown1
        call PrintStr
        ld hl,(V_ARGP)
eu_word:
        ld a,(hl)
        or a
        jr z,eu_end
        cp ' '
        jr z,eu_end
        call PutChar
        inc hl
        jr eu_word
eu_end:
        ld hl,S_Unknown2
        jp PrintLine

; StrEq: Z when the text at HL equals the one at DE (both ending in 0).
; HL always ends after its 0.
StrEq:
        ld a,(de)
        cp (hl)
        jr nz,seq_diff
        inc hl
        inc de
        or a
        jr nz,StrEq
        ret
seq_diff:
        ld a,(hl)
        inc hl
        or a
        jr nz,seq_diff
        or 1
        ret

CmdTable:
        defm "HELP",0
        defw CmdHelp
        defm "INFO",0
        defw CmdInfo
        defm "TIME",0
        defw CmdTime
        defm "MEM",0
        defw CmdMem
        defm "POKE",0
        defw CmdPoke
        defm "GO",0
        defw CmdGo
        defm "BEEP",0
        defw CmdBeep
        defm "MODES",0
        defw CmdModes
        defm "KEYS",0
        defw CmdKeys
        defm "COLOUR",0
        defw CmdColour
        defm "COLOR",0
        defw CmdColour
        defm "BOOT",0
        defw CmdBoot
        defm "DIR",0
        defw CmdDir
        defm "TYPE",0
        defw CmdType
        defm "RUN",0
        defw CmdRun
        defm "FORMAT",0
        defw CmdFormat
        defm "DRIVE",0
        defw CmdDrive
        defm "USER",0
        defw CmdUser
        defm "ERA",0
        defw CmdEra
        defm "REN",0
        defw CmdRen
        defm "SAVE",0
        defw CmdSave
        defm "SUBMIT",0
        defw CmdSubmit
        defm "CLS",0
        defw CmdCls
        defm "RESET",0
        defw CmdReset
        defm "OFF",0
        defw CmdOff
        defb 0

; -------------------------------------------------------------- parsing

; SkipSpaces: HL to the first character that is not a space; A = it, Z at
; the end of the line.
SkipSpaces:
        ld a,(hl)
        cp ' '
        jr nz,ssp_end
        inc hl
        jr SkipSpaces
ssp_end:
        or a
        ret

; ExpectEnd: nothing but spaces may follow.
ExpectEnd:
        call SkipSpaces
        ret z
        ld hl,S_TooMuch
        jp Fail

; ArgHex: a hexadecimal number of 1-4 digits into DE, HL after it. The
; message at DE (on entry) when it is missing; fails on anything else.
; Preserves BC.
ArgHex:
        call SkipSpaces
        jr nz,ah_digits
        ex de,hl
        jp Fail
ah_digits:
        push bc
        ld de,0
        ld b,0
ah_digit:
        ld a,(hl)
        or a
        jr z,ah_end
        cp ' '
        jr z,ah_end
        call HexDigit
        jr c,ah_bad
        ld c,a
        inc b
        ld a,b
        cp 5
        jr nc,ah_big            ; a fifth digit
        ex de,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,l
        or c
        ld l,a
        ex de,hl
        inc hl
        jr ah_digit
ah_end:
        pop bc
        ret
ah_big:
        ld hl,S_TooBig
        jp Fail
ah_bad:
        ld hl,S_BadHex
        jp Fail

; HexDigit: A as a hexadecimal digit (either case) into 0-15; C set when
; it is none.
HexDigit:
        cp '0'
        jr c,hd_no
        cp '9'+1
        jr c,hd_dec
        and 0xDF
        cp 'A'
        jr c,hd_no
        cp 'F'+1
        jr nc,hd_no
        sub 'A'-10
        ret
hd_dec:
        sub '0'
        ret
hd_no:
        scf
        ret

; Digits: decimal digits at HL into DE (at most 65535); B = how many.
; Stops at the first other character (A).
Digits:
        ld de,0
        ld b,0
dg_next:
        ld a,(hl)
        sub '0'
        jr c,dg_end
        cp 10
        jr nc,dg_end
        inc b
        push hl
        ld h,d
        ld l,e
        add hl,hl               ; x 2
        jr c,dg_big
        add hl,hl               ; x 4
        jr c,dg_big
        add hl,de               ; x 5
        jr c,dg_big
        add hl,hl               ; x 10
        jr c,dg_big
        ld e,a
        ld d,0
        add hl,de
        jr c,dg_big
        ex de,hl
        pop hl
        inc hl
        jr dg_next
dg_end:
        ld a,(hl)
        ret
dg_big:
        ld hl,S_TooBig
        jp Fail

; ArgDec: a decimal number into DE, A = what follows it; missing or bad:
; the message at DE (on entry) or S_BadDec.
ArgDec:
        call SkipSpaces
        jr nz,ad_digits
        ex de,hl
        jp Fail
ad_digits:
        call Digits
        ld a,b
        or a
        jr z,ad_bad
        ld a,(hl)
        or a
        ret z
        cp ' '
        ret z
ad_bad:
        ld hl,S_BadDec
        jp Fail

; -------------------------------------------------------------- commands

CmdHelp:
        call ExpectEnd
        ld hl,S_Help
        jp PrintStr

CmdCls:
        call ExpectEnd
        jp Cls

CmdInfo:
        call ExpectEnd
        ld hl,S_InfoName
        call PrintStr
        call PrintSizes
        call NewLine
        ld hl,S_InfoChip
        call PrintStr
        ld hl,S_ChipKnown
        ld a,(V_FLASHID)
        or a
        jr nz,ci_chip
        ld hl,S_ChipUnknown
ci_chip:
        call PrintStr
        ld a,(V_FLASHCHIPS)
        dec a
        ld hl,S_OneChip
        jr z,ci_chips
        ld hl,S_TwoChips
ci_chips:
        call PrintLine
        ld hl,S_InfoClock
        call PrintStr
        call PrintClock
        call NewLine
        call ShowColours
        ld hl,S_InfoScreen
        jp PrintStr

; TIME, TIME hh:mm[:ss], TIME yyyy-mm-dd [hh:mm[:ss]]
CmdTime:
        call SkipSpaces
        jr nz,ct_set
        ld hl,S_TimeIs
        call PrintStr
        call PrintClock
        jp NewLine
ct_set:
        push hl
        call ReadClock
        ld hl,V_CLOCK
        ld de,V_NEWCLK
        ld bc,7
        ldir
        pop hl
        call Digits             ; a date or a time?
        cp '-'
        jr nz,ct_time
        ld a,b
        cp 4
        jp nz,ct_baddate
        push hl                 ; year 1980-2107
        ld hl,-1980
        add hl,de
        jp nc,ct_baddate0
        ld a,h
        or a
        jp nz,ct_baddate0
        ld a,l
        cp 128
        jp nc,ct_baddate0
        pop hl
        ld (V_NEWCLK),de
        inc hl
        call Digits             ; month
        cp '-'
        jp nz,ct_baddate
        call ct_small
        jp c,ct_baddate
        or a
        jp z,ct_baddate
        cp 13
        jp nc,ct_baddate
        ld (V_NEWCLK+2),a
        inc hl
        call Digits             ; day
        call ct_small
        jr c,ct_baddate
        ld (V_NEWCLK+3),a
        ld a,(hl)
        or a
        jr z,ct_checkday
        cp ' '
        jr nz,ct_baddate
ct_checkday:
        push hl
        ld a,(V_NEWCLK)         ; years since 1980 (low byte of year - 1980)
        sub 1980&255
        ld b,a
        ld a,(V_NEWCLK+2)
        ld c,a
        call DaysInMonth
        ld c,a
        ld a,(V_NEWCLK+3)
        pop hl
        or a
        jr z,ct_baddate
        dec a
        cp c
        jr nc,ct_baddate
        call SkipSpaces
        jr z,ct_store           ; only the date
        call Digits
ct_time:
        cp ':'
        jr nz,ct_badtime
        call ct_small
        jr c,ct_badtime
        cp 24
        jr nc,ct_badtime
        ld (V_NEWCLK+4),a
        inc hl
        call Digits             ; minutes
        call ct_small
        jr c,ct_badtime
        cp 60
        jr nc,ct_badtime
        ld (V_NEWCLK+5),a
        xor a
        ld (V_NEWCLK+6),a
        ld a,(hl)
        cp ':'
        jr nz,ct_timeend
        inc hl
        call Digits             ; seconds
        call ct_small
        jr c,ct_badtime
        cp 60
        jr nc,ct_badtime
        ld (V_NEWCLK+6),a
ct_timeend:
        call ExpectEndTime
ct_store:
        call SetClock
        ld hl,S_TimeSet
        call PrintStr
        call PrintClock
        jp NewLine
ct_baddate0:
        pop hl
ct_baddate:
        ld hl,S_BadDate
        jp Fail
ct_badtime:
        ld hl,S_BadTime
        jp Fail
ct_small:                       ; A = the number of 1-2 digits just read; C when not
        ld a,b
        or a
        scf
        ret z
        cp 3
        ccf
        ret c
        ld a,e
        ret
ExpectEndTime:
        call SkipSpaces
        ret z
        jr ct_badtime

; MEM address [count]: count bytes (hexadecimal, default 80) from the
; address, 16 a line. Esc stops it.
CmdMem:
        ld de,S_NeedAddress
        call ArgHex
        push de
        ld de,0x80
        call SkipSpaces
        jr z,cm_count
        ld de,S_NeedAddress
        call ArgHex
        call ExpectEnd
cm_count:
        ld a,d
        or e
        ld hl,S_BadCount
        jp z,Fail
        pop hl                  ; HL = address, DE = count
        push hl
        add hl,de               ; past the end of memory?
        pop hl
        jr nc,cm_line
        ld a,l                  ; then up to its end: 0x10000 - address
        cpl
        ld e,a
        ld a,h
        cpl
        ld d,a
        inc de
cm_line:
        push de
        call PrintHex16
        call PrintSpace
        ld b,16
        push hl
cm_hex:
        call PrintSpace
        ld a,d
        or e
        jr z,cm_blank
        ld a,(hl)
        call PrintHex8
        inc hl
        dec de
        jr cm_hexnext
cm_blank:
        call PrintSpace
        call PrintSpace
cm_hexnext:
        djnz cm_hex
        call PrintSpace
        call PrintSpace
        pop hl
        pop de
        ld b,16
cm_char:
        ld a,d
        or e
        jr z,cm_lineend
        ld a,(hl)
        cp 0x20
        jr c,cm_dot
        cp 0x7F
        jr c,cm_print
cm_dot:
        ld a,'.'
cm_print:
        call PutChar
        inc hl
        dec de
        djnz cm_char
cm_lineend:
        call NewLine
        ld a,d
        or e
        ret z
        push de
        push hl
        call KeyPoll            ; Esc or Ctrl+C stops it
        pop hl
        pop de
        jr nc,cm_line
        cp 27
        ret z
        cp 3
        ret z
        jr cm_line

; POKE address byte [byte ...]: up to 32 bytes (hexadecimal) into memory
; from the address on. 0000-7FFF is the firmware in flash and is refused.
CmdPoke:
        ld de,S_NeedAddress
        call ArgHex
        ld (V_TMP+60),de
        ld a,d
        cp 0x80
        jr nc,cp_ram
        ld hl,S_PokeFlash
        jp Fail
cp_ram:
        ld c,0                  ; bytes collected at V_TMP
cp_next:
        call SkipSpaces
        jr z,cp_end
        ld a,c
        cp 32
        jr nc,cp_many
        ld de,S_NeedByte
        call ArgHex
        ld a,d
        or a
        jr nz,cp_badbyte
        push hl
        ld hl,V_TMP
        ld b,0
        add hl,bc
        ld (hl),e
        pop hl
        inc c
        jr cp_next
cp_end:
        ld a,c
        or a
        ld hl,S_NeedByte
        jp z,Fail
        ld b,0
        dec c
        ld hl,(V_TMP+60)        ; the last byte must be below 0x10000
        add hl,bc
        inc c
        ld hl,S_PokeEnd
        jp c,Fail
        ld de,(V_TMP+60)
        ld hl,V_TMP
        ldir
        ld hl,S_Stored
        jp PrintLine
cp_many:
        ld hl,S_PokeMany
        jp Fail
cp_badbyte:
        ld hl,S_BadByte
        jp Fail

; GO address: call the program there. It may return to the prompt.
CmdGo:
        ld de,S_NeedAddress
        call ArgHex
        push de
        call ExpectEnd
        pop hl
        call cg_jump
        call RestBank
        ei
        jp FreshLine
cg_jump:
        jp (hl)

; BEEP [milliseconds]: default 200, at most 5000.
CmdBeep:
        ld de,200
        call SkipSpaces
        jr z,cb_sound
        ld de,S_BadDec
        call ArgDec
        call ExpectEnd
        ld a,d
        or e
        jr z,cb_bad
        ld hl,5000
        or a
        sbc hl,de
        jr c,cb_bad
cb_sound:
        ld h,d                  ; ticks = ms x 11 / 64 (171 a second)
        ld l,e
        add hl,hl
        add hl,hl
        add hl,de
        add hl,hl
        add hl,de
        ld b,6
cb_shift:
        srl h
        rr l
        djnz cb_shift
        ld a,h
        or l
        jr nz,cb_go
        inc l                   ; at least one tick
cb_go:
        jp Beep
cb_bad:
        ld hl,S_BadBeep
        jp Fail

; COLOUR [text background [border]]: colours 0-31, kept in flash.
CmdColour:
        call SkipSpaces
        jr z,ShowColours
        ld de,S_BadColour
        call ArgDec
        call cc_check
        ld c,e
        ld de,S_NeedColours
        call ArgDec
        call cc_check
        ld b,e                  ; the border: the background unless given
        push bc
        call SkipSpaces
        jr z,cc_noborder
        ld de,S_BadColour
        call ArgDec
        call cc_check
        call ExpectEnd
        pop bc
        ld d,e
        jr cc_set
cc_noborder:
        pop bc
        ld d,b
cc_set:
        ld a,b
        cp c
        ld hl,S_SameColours
        jp z,Fail
        ld a,c
        ld (V_FG),a
        ld a,b
        ld (V_BG),a
        ld a,d
        ld (V_BORDER),a
        call ApplyColours
        call SaveSettings
        ld hl,S_ColoursKept
        jp nc,PrintLine
        ld hl,S_ColoursLost
        jp PrintLine
cc_check:                       ; DE a colour number?
        ld a,d
        or a
        jr nz,cc_bad
        ld a,e
        cp 32
        ret c
cc_bad:
        ld hl,S_BadColour
        jp Fail

ShowColours:
        ld hl,S_ColText
        call PrintStr
        ld a,(V_FG)
        call pc_num
        ld hl,S_ColBack
        call PrintStr
        ld a,(V_BG)
        call pc_num
        ld hl,S_ColBorder
        call PrintStr
        ld a,(V_BORDER)
        call pc_num
        jp NewLine
pc_num:
        ld l,a
        ld h,0
        jp PrintDec

CmdBoot:
        call ExpectEnd
        call FsForgetAll        ; the controller is reset: what it held goes
        xor a
        ld (V_FDCUP),a
        ld (V_MOTORON),a
        ld hl,S_BootStart
        call PrintLine
        call DiscBoot
        ld a,h
        or l
        ret z
        jp PrintLine

; RESET: the gate array's reset command. Should nobody carry it out within
; half a second, the firmware starts again by itself.
CmdReset:
        call ExpectEnd
        ld hl,S_Resetting
        call PrintLine
        ld a,SYS_RESET
        out (P_SYS),a
        ld hl,TICKS_PER_S/2
        call WaitTicks
        jp Cold

; OFF: the power command (power state 2) and the screen off; the power
; button starts the machine again.
CmdOff:
        call ExpectEnd
        ld hl,S_Off
        call PrintLine
        ld hl,TICKS_PER_S/2     ; time to read it
        call WaitTicks
        ld a,SYS_POWER_OFF
        out (P_SYS),a
        ld a,SYS_SCREEN_OFF
        out (P_SYS),a
co_wait:                        ; MSR bit 6 of serial port 1: 0 while pressed
        ei
        halt
        ld bc,U1_MSR
        in a,(c)
        bit 6,a
        jr nz,co_wait
        ld hl,TICKS_PER_S/10    ; let go of it first
        call WaitTicks
        ld a,SYS_POWER_ON
        out (P_SYS),a
        jp Cold

; KEYS: every byte the keyboard sends, in hexadecimal, a line per key
; event, until Esc is released.
CmdKeys:
        call ExpectEnd
        ld hl,S_Keys
        call PrintLine
        ld c,0                  ; the byte before
ck_wait:
        push bc
        call KbdGetRaw
        pop bc
        jr c,ck_byte
        push bc
        call Idle
        pop bc
        ei
        halt
        jr ck_wait
ck_byte:
        ld b,a
        call PrintHex8
        ld a,b
        cp 0xE0
        jr z,ck_more
        cp 0xE1
        jr z,ck_more
        cp 0xF0
        jr z,ck_more
        call NewLine
        ld a,c
        cp 0xF0
        ld c,b
        jr nz,ck_wait
        ld a,b
        cp 0x76                 ; Esc released
        jr nz,ck_wait
        call KbdReset
        ld hl,S_KeysEnd
        jp PrintLine
ck_more:
        call PrintSpace
        ld c,b
        jr ck_wait
