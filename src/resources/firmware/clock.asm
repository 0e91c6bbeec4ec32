; ==========================================================================
; The real-time clock: ports 0xF9-0xFF hold 1/256 s, seconds, minutes,
; hours, day, month and the years since 1980 (bit 7: stopped).
;
; The clock block at V_CLOCK (and V_NEWCLK for TIME) is: year (2 bytes),
; month, day, hour, minute, second.
; ==========================================================================

; ReadClock: the clock into V_CLOCK. The seconds are read again at the end
; and the whole read repeated if they moved meanwhile.
ReadClock:
        push bc
        push de
        push hl
rc_again:
        in a,(P_RTCSEC)
        ld b,a
        in a,(P_RTCYEAR)
        and 0x7F
        ld l,a
        ld h,0
        ld de,1980
        add hl,de
        ld (V_CLOCK),hl
        in a,(P_RTCMON)
        ld (V_CLOCK+2),a
        in a,(P_RTCDAY)
        ld (V_CLOCK+3),a
        in a,(P_RTCHOUR)
        ld (V_CLOCK+4),a
        in a,(P_RTCMIN)
        ld (V_CLOCK+5),a
        in a,(P_RTCSEC)
        ld (V_CLOCK+6),a
        cp b
        jr nz,rc_again
        pop hl
        pop de
        pop bc
        ret

; FormatClock: the clock block at HL as "yyyy-mm-dd hh:mm:ss" (and a 0)
; at V_TIMEBUF.
FormatClock:
        push hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ex de,hl
        ld de,V_TIMEBUF
        ld b,4
        call DecToMem
        pop hl
        inc hl
        inc hl                  ; month
        ld c,'-'
        call fc_field
        call fc_field           ; day
        ld c,' '
        call fc_field           ; hour
        ld c,':'
        call fc_field           ; minute
        call fc_field           ; second
        xor a
        ld (de),a
        ret
fc_field:                       ; the separator C, then (HL) as two digits
        ld a,c
        ld (de),a
        inc de
        push hl
        push bc
        ld l,(hl)
        ld h,0
        ld b,2
        call DecToMem
        pop bc
        pop hl
        inc hl
        ret

; PrintClock: the clock as "yyyy-mm-dd hh:mm:ss".
PrintClock:
        call ReadClock
        ld hl,V_CLOCK
        call FormatClock
        ld hl,V_TIMEBUF
        jp PrintStr

; DaysInMonth: A = the days of month C (1-12) in the year whose count
; since 1980 is B. February has 29 days when the two low bits of B are 0,
; as the clock itself counts. Preserves BC HL.
DaysInMonth:
        push hl
        ld a,c
        ld hl,MonthDays-1
        add a,l
        ld l,a
        jr nc,dim_nc
        inc h
dim_nc:
        ld a,c
        cp 2
        ld a,(hl)
        pop hl
        ret nz
        ld a,b
        and 3
        ld a,28
        ret nz
        inc a
        ret

MonthDays:
        defb 31,28,31,30,31,30,31,31,30,31,30,31

; SetClock: the clock block V_NEWCLK (already checked) into the clock. The
; clock is stopped while it is set and runs again from the new second.
SetClock:
        xor a
        out (P_RTC256),a        ; stop; the 1/256 count to 0
        ld a,(V_NEWCLK+6)
        out (P_RTCSEC),a
        ld a,(V_NEWCLK+5)
        out (P_RTCMIN),a
        ld a,(V_NEWCLK+4)
        out (P_RTCHOUR),a
        ld a,(V_NEWCLK+3)
        out (P_RTCDAY),a
        ld a,(V_NEWCLK+2)
        out (P_RTCMON),a
        ld hl,(V_NEWCLK)
        ld de,-1980
        add hl,de
        ld a,l
        or 0x80                 ; still stopped
        out (P_RTCYEAR),a
        ld a,1
        out (P_RTC256),a        ; run
        ret
