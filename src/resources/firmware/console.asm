; ==========================================================================
; The text console: rows 1-29 of the screen scroll, row 0 is the status
; line. Every character is kept in the text buffer (TEXTBUF, 30 rows of 80
; bytes, plain ASCII) as well as drawn, so the screen can be read as text.
; ==========================================================================

; PutChar: A = character. 13 returns to column 0, 10 goes down a row
; (scrolling at the bottom), 8 goes back a column; characters 0x20-0x7F are
; stored and drawn (in reverse video while V_REVERSE is 0xFF), anything
; else shows as '?'. Wraps after column 79. Preserves every register.
PutChar:
        push af
        push bc
        push de
        push hl
        ld c,a
        call ScreenBusy
        ld a,(V_CURROW)
        or a
        jr nz,pc_rowok          ; never write on the status line
        inc a
        ld (V_CURROW),a
pc_rowok:
        ld a,c
        cp 13
        jr z,pc_cr
        cp 10
        jr z,pc_lf
        cp 8
        jr z,pc_bs
        cp 0x20
        jr c,pc_unknown
        cp 0x80
        jr c,pc_print
pc_unknown:
        ld c,'?'
pc_print:
        ld d,c
        ld a,(V_CURROW)
        ld b,a
        ld a,(V_CURCOL)
        ld c,a
        push de
        call TextAddr
        pop de
        ld a,(V_REVERSE)        ; reverse video: bit 7 in the text screen
        ld e,a
        and 0x80
        or d
        ld (hl),a
        ld a,d
        call DrawChar
        ld a,c
        inc a
        cp SCR_COLS
        jr c,pc_setcol
        xor a
        ld (V_CURCOL),a
        jr pc_lf
pc_setcol:
        ld (V_CURCOL),a
        jr pc_done
pc_cr:
        xor a
        ld (V_CURCOL),a
        jr pc_done
pc_bs:
        ld a,(V_CURCOL)
        or a
        jr z,pc_done
        dec a
        ld (V_CURCOL),a
        jr pc_done
pc_lf:
        ld a,(V_CURROW)
        inc a
        cp SCR_ROWS
        jr c,pc_setrow
        call ScrollUp
        ld a,SCR_ROWS-1
pc_setrow:
        ld (V_CURROW),a
pc_done:
        pop hl
        pop de
        pop bc
        pop af
        ret

; NewLine: to the start of the next row. Preserves every register.
NewLine:
        push af
        ld a,13
        call PutChar
        ld a,10
        call PutChar
        pop af
        ret

; FreshLine: a new line unless the cursor is at the start of an empty
; row (a program may leave its last line with a bare carriage return, or
; text to the right of the cursor). Preserves BC DE HL.
FreshLine:
        ld a,(V_CURCOL)
        or a
        jr nz,NewLine
        ld a,(V_CURROW)
        or a
        ret z
        push bc
        push de
        push hl
        ld b,a
        call TextAddrRow
        ld b,SCR_COLS
fl_scan:
        ld a,(hl)
        inc hl
        cp ' '
        jr nz,fl_text
        djnz fl_scan
fl_text:
        ld a,b                  ; (0: every character a blank)
        pop hl
        pop de
        pop bc
        or a
        ret z
        jr NewLine

; PrintStr: the text at HL up to its 0; a 10 in it starts a new line.
; Returns HL after the 0. Preserves BC DE.
PrintStr:
        ld a,(hl)
        inc hl
        or a
        ret z
        cp 10
        jr z,ps_nl
        call PutChar
        jr PrintStr
ps_nl:
        call NewLine
        jr PrintStr

; PrintLine: PrintStr, then a new line.
PrintLine:
        call PrintStr
        jr NewLine

; PrintSpace / PrintSpaces (B of them). Preserve HL DE.
PrintSpace:
        ld a,' '
        jp PutChar
PrintSpaces:
        call PrintSpace
        djnz PrintSpaces
        ret

; PrintHex8: A as two hexadecimal digits. Preserves BC DE HL.
PrintHex8:
        push af
        rrca
        rrca
        rrca
        rrca
        call ph_digit
        pop af
ph_digit:
        and 15
        add a,'0'
        cp '9'+1
        jr c,ph_out
        add a,'A'-'9'-1
ph_out:
        jp PutChar

; PrintHex16: HL as four hexadecimal digits. Preserves BC DE HL.
PrintHex16:
        ld a,h
        call PrintHex8
        ld a,l
        jr PrintHex8

; Dec5: HL as five decimal digits at V_NUM. Clobbers AF BC DE HL.
Dec5:
        ld de,V_NUM
        ld bc,-10000
        call d5_digit
        ld bc,-1000
        call d5_digit
        ld bc,-100
        call d5_digit
        ld bc,-10
        call d5_digit
        ld a,l
        add a,'0'
        ld (de),a
        ret
d5_digit:
        ld a,'0'-1
d5_count:
        inc a
        add hl,bc
        jr c,d5_count
        sbc hl,bc               ; one subtraction too many: add it back
        ld (de),a
        inc de
        ret

; PrintDec: HL in decimal without leading zeros. Preserves BC DE HL.
PrintDec:
        push bc
        push de
        push hl
        call Dec5
        ld hl,V_NUM
        ld b,4
pd_skip:
        ld a,(hl)
        cp '0'
        jr nz,pd_out
        inc hl
        djnz pd_skip
pd_out:
        inc b
pd_loop:
        ld a,(hl)
        call PutChar
        inc hl
        djnz pd_loop
        pop hl
        pop de
        pop bc
        ret

; DecToMem: the last B digits of HL in decimal (with leading zeros) to the
; memory at DE. Returns DE after them. Clobbers AF BC HL.
DecToMem:
        push de
        push bc
        call Dec5
        pop bc
        pop de
        ld a,5
        sub b
        ld hl,V_NUM
        add a,l
        ld l,a                  ; (V_NUM is inside one 256-byte page)
        ld c,b
        ld b,0
        ldir
        ret

; PagesToKB: HL = A x 16, the KB in A pages of 16 KB.
PagesToKB:
        ld l,a
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ret

; PrintDec2: A (0-99) as two digits. Preserves BC DE HL.
PrintDec2:
        push bc
        push de
        push hl
        ld l,a
        ld h,0
        ld b,2
        ld de,V_TMP+32
        call DecToMem
        ld a,(V_TMP+32)
        call PutChar
        ld a,(V_TMP+33)
        call PutChar
        pop hl
        pop de
        pop bc
        ret

; Cls: the console rows blank, the cursor home (row 1, column 0).
Cls:
        call ScreenBusy
        ld hl,TEXTBUF+SCR_COLS
        ld de,TEXTBUF+SCR_COLS+1
        ld bc,(SCR_ROWS-1)*SCR_COLS-1
        ld (hl),' '
        ldir
        ld b,1
cls_row:
        call ClearRow
        inc b
        ld a,b
        cp SCR_ROWS
        jr c,cls_row
        ld a,1
        ld (V_CURROW),a
        xor a
        ld (V_CURCOL),a
        ret

; ==========================================================================
; The status line (row 0): name, sizes, mouse, Caps Lock, date and time.
; ==========================================================================
ST_RAM:         equ 15          ; columns of the fields
ST_FLASH:       equ 28
ST_MOUSEX:      equ 41
ST_MOUSEY:      equ 45
ST_BUTTONS:     equ 49
ST_CAPS:        equ 54
ST_CLOCK:       equ 60

; InitStatus: the fixed part of the status line, then every field.
InitStatus:
        ld hl,S_Status
        ld de,TEXTBUF
        ld bc,SCR_COLS
        ldir
        ld a,(V_RAMPAGES)
        call PagesToKB
        ld de,TEXTBUF+ST_RAM
        ld b,4
        call DecToMem
        ld a,(V_FLASHCHIPS)
        ld hl,1024
        dec a
        jr z,is_flash
        add hl,hl
is_flash:
        ld de,TEXTBUF+ST_FLASH
        ld b,4
        call DecToMem
        call StatusMouseText
        call StatusCapsText
        call StatusClockText
        ld b,0
        jp DrawTextRow

; StatusMouseText: pointer position and buttons into the status text.
StatusMouseText:
        ld hl,(V_PTRX)
        ld de,TEXTBUF+ST_MOUSEX
        ld b,3
        call DecToMem
        ld hl,(V_PTRY)
        ld de,TEXTBUF+ST_MOUSEY
        ld b,3
        call DecToMem
        ld a,(V_MBUT)
        ld (V_BUTSHOWN),a
        ld c,a
        ld hl,TEXTBUF+ST_BUTTONS
        ld b,'L'
        and 1
        call smt_button
        ld b,'M'
        ld a,c
        and 4
        call smt_button
        ld b,'R'
        ld a,c
        and 2
smt_button:                     ; Z: '-', else the letter in B
        ld a,'-'
        jr z,smt_up
        ld a,b
smt_up:
        ld (hl),a
        inc hl
        ret

; StatusCapsText: "Caps" while Caps Lock is on.
StatusCapsText:
        ld hl,S_Caps
        ld a,(V_CAPS)
        or a
        jr nz,sct_copy
        ld hl,S_NoCaps
sct_copy:
        ld de,TEXTBUF+ST_CAPS
        ld bc,4
        ldir
        ret

; StatusClockText: the date and time into the status text.
StatusClockText:
        call ReadClock
        ld a,(V_CLOCK+6)
        ld (V_LASTSEC),a
        ld hl,V_CLOCK
        call FormatClock
        ld hl,V_TIMEBUF
        ld de,TEXTBUF+ST_CLOCK
        ld bc,19
        ldir
        ret

; ==========================================================================
; Waiting for keys: the idle work and the line editor.
; ==========================================================================

; Idle: what the console does while it waits: keyboard lights, the mouse
; pointer, the clock on the status line and the blinking cursor.
Idle:
        ld a,(V_LEDPEND)
        or a
        jr z,idle_mouse
        call KbdLights
        call ScreenBusy
        call StatusCapsText
        ld b,0
        call DrawTextRow
idle_mouse:
        ld a,(V_MNEW)
        or a
        call nz,MouseMoved
        in a,(P_RTCSEC)
        ld hl,V_LASTSEC
        cp (hl)
        jr z,idle_ptr
        call ScreenBusy
        call StatusClockText
        ld b,0
        call DrawTextRow
idle_ptr:
        ld a,(V_PTRON)
        or a
        jr z,idle_cursor
        ld a,(V_PTRSHOWN)
        or a
        call z,PointerToggle
idle_cursor:
        ld a,(V_CURHIDE)        ; a program switched it off
        or a
        ret nz
        ld a,(V_CURFORCE)
        or a
        jr nz,idle_blink
        ld hl,(V_TICKS)
        ld de,(V_BLINKT)
        or a
        sbc hl,de
        ld de,50                ; about 0.3 s
        or a
        sbc hl,de
        ret c
idle_blink:                     ; (both are XORed: the order does not matter)
        xor a
        ld (V_CURFORCE),a
        ld hl,(V_TICKS)
        ld (V_BLINKT),hl
        jp CursorToggle

; GetKey: the next key, waiting for it (the console idles meanwhile).
; Returns A. Preserves BC DE HL.
GetKey:
        push bc
        push de
        push hl
gk_wait:
        call KeyPoll
        jr c,gk_got
        call Idle
        ei
        halt
        jr gk_wait
gk_got:
        pop hl
        pop de
        pop bc
        ret

; GetLine: edit a line at the cursor into V_LINE (at most 76 characters,
; ending in 0). Backspace deletes, Esc clears, Up brings back the last line.
GetLine:
        xor a
        ld (V_LINELEN),a
gl_key:
        call GetKey
        cp 13
        jr z,gl_enter
        cp 8
        jr z,gl_back
        cp 27
        jr z,gl_clear
        cp 3                    ; Ctrl+C
        jr z,gl_clear
        cp K_UP
        jr z,gl_recall
        cp 0x20
        jr c,gl_key
        cp 0x7F
        jr nc,gl_key
        ld c,a
        call gl_append
        jr gl_key
gl_back:
        call gl_rubout
        jr gl_key
gl_clear:
        ld a,(V_LINELEN)
        or a
        jr z,gl_key
        call gl_rubout
        jr gl_clear
gl_recall:
        ld a,(V_LINELEN)        ; clear what is there...
        or a
        jr z,gl_copy
        call gl_rubout
        jr gl_recall
gl_copy:
        ld hl,V_HIST            ; ...and type the last line again
gl_copyc:
        ld a,(hl)
        or a
        jr z,gl_key
        ld c,a
        push hl
        call gl_append
        pop hl
        inc hl
        jr gl_copyc
gl_enter:
        ld a,(V_LINELEN)
        call gl_addr
        ld (hl),0
        or a
        ret z
        ld hl,V_LINE            ; keep it for Up
        ld de,V_HIST
        ld bc,80
        ldir
        ret
gl_rubout:
        ld a,(V_LINELEN)
        or a
        ret z
        dec a
        ld (V_LINELEN),a
        ld a,8
        call PutChar
        ld a,' '
        call PutChar
        ld a,8
        jp PutChar
gl_append:                      ; character C onto the line, unless it is full
        ld a,(V_LINELEN)
        cp 76
        ret nc
        call gl_addr
        ld (hl),c
        inc a
        ld (V_LINELEN),a
        ld a,c
        jp PutChar
gl_addr:                        ; HL = V_LINE + A (V_LINE starts a page)
        ld h,V_LINE/256
        ld l,a
        ret
