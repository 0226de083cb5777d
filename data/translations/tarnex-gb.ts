<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TarnexForm</name>
    <message>
        <source>err0</source>
        <translation>Unknown program error</translation>
    </message>
    <message>
        <source>err1</source>
        <translation>Unknown word in the block</translation>
    </message>
    <message>
        <source>err2</source>
        <translation>G code above G199</translation>
    </message>
    <message>
        <source>err3</source>
        <translation>M code above M99</translation>
    </message>
    <message>
        <source>err4</source>
        <translation>Value out of range</translation>
    </message>
    <message>
        <source>err5</source>
        <translation>Number expected after the word</translation>
    </message>
    <message>
        <source>unrecognised charcater </source>
        <translation>Unrecognised character </translation>
    </message>
    <message>
        <source>unrecognised G word</source>
        <translation>Unrecognised G code</translation>
    </message>
    <message>
        <source>unrecognised M word</source>
        <translation>Unrecognised M code</translation>
    </message>
    <message>
        <source>err9</source>
        <translation>S value above 99999</translation>
    </message>
    <message>
        <source>err10</source>
        <translation>Two G codes of the same modal group in one block</translation>
    </message>
    <message>
        <source>err11</source>
        <translation>Two M codes of the same group in one block</translation>
    </message>
    <message>
        <source>err12</source>
        <translation>Word repeated in the block</translation>
    </message>
    <message>
        <source>err13</source>
        <translation>Word without a value</translation>
    </message>
    <message>
        <source>err14</source>
        <translation>Arc without centre words for its plane and without R</translation>
    </message>
    <message>
        <source>err15</source>
        <translation>Arc with both centre words and R</translation>
    </message>
    <message>
        <source>err16</source>
        <translation>S word in a block without M3 or M4</translation>
    </message>
    <message>
        <source>err17</source>
        <translation>F word in a G0 move</translation>
    </message>
    <message>
        <source>err18</source>
        <translation>Non-modal G code together with a modal G code</translation>
    </message>
    <message>
        <source>err19</source>
        <translation>Two non-modal G codes in one block</translation>
    </message>
    <message>
        <source>err20</source>
        <translation>G92 without X, Y or Z</translation>
    </message>
    <message>
        <source>err21</source>
        <translation>Invalid block</translation>
    </message>
    <message>
        <source>err22</source>
        <translation>Syntax error</translation>
    </message>
    <message>
        <source>err23</source>
        <translation>Parser stack overflow</translation>
    </message>
    <message>
        <source>err24</source>
        <translation>Called program does not exist</translation>
    </message>
    <message>
        <source>err25</source>
        <translation>G12 or G13 without I</translation>
    </message>
    <message>
        <source>err26</source>
        <translation>Cutter compensation must be switched on by a G1 move in X or Y and cancelled by a G1 move</translation>
    </message>
    <message>
        <source>err27</source>
        <translation>Cutter compensation: the offset path has no intersection here</translation>
    </message>
    <message>
        <source>err28</source>
        <translation>Cutter compensation: start-up corner of 90 degrees or less</translation>
    </message>
    <message>
        <source>err29</source>
        <translation>Cutter compensation: cancel corner of 90 degrees or less</translation>
    </message>
    <message>
        <source>err30</source>
        <translation>Arc step count failed</translation>
    </message>
    <message>
        <source>err31</source>
        <translation>Variable number out of range</translation>
    </message>
    <message>
        <source>err32</source>
        <translation>Division by zero</translation>
    </message>
    <message>
        <source>err33</source>
        <translation>Jump label not found</translation>
    </message>
    <message>
        <source>err34</source>
        <translation>Loop head or loop end not found</translation>
    </message>
    <message>
        <source>err35</source>
        <translation>M99 without a calling program</translation>
    </message>
    <message>
        <source>err36</source>
        <translation>Loop number 1000 or above</translation>
    </message>
    <message>
        <source>err37</source>
        <translation>The program file could not be read any further (read error, storage removed or out of memory)</translation>
    </message>
    <message>
        <source>err38</source>
        <translation>Program error 38</translation>
    </message>
    <message>
        <source>err39</source>
        <translation>Program error 39</translation>
    </message>
    <message>
        <source>err40</source>
        <translation>Program error 40</translation>
    </message>
    <message>
        <source>err41</source>
        <translation>Program error 41</translation>
    </message>
    <message>
        <source>err42</source>
        <translation>Coordinate out of range: the move does not fit the machine's step counters</translation>
    </message>
    <message>
        <source>err43</source>
        <translation>Invalid value: not a number, infinite or out of range</translation>
    </message>
    <message>
        <source>err44</source>
        <translation>Feed of 0 or below on a feed move</translation>
    </message>
    <message>
        <source>err45</source>
        <translation>Too many errors: the rest were left out and the parse stopped</translation>
    </message>
    <message>
        <source>err46</source>
        <translation>The program file changed during the preview; preview it again</translation>
    </message>
    <message>
        <source>err47</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>err50</source>
        <translation>Arc radius too small: R is less than half the distance from the start to the end</translation>
    </message>
    <message>
        <source>err51</source>
        <translation>Dwell out of range: G4 P takes 0 to 32.767 seconds</translation>
    </message>
    <message>
        <source>err52</source>
        <translation>Feed too slow: the controller cannot step this slowly</translation>
    </message>
    <message>
        <source>err53</source>
        <translation>G53 moves in machine coordinates only with G0 or G1, in G90, without cutter compensation or A, and in a run started at work zero</translation>
    </message>
    <message>
        <source>err54</source>
        <translation>A job cannot start at this line: inside a cutter-compensated contour it does not move in X or Y, so where it begins is not known yet; start at a line of the contour that moves in X or Y</translation>
    </message>
    <message>
        <source>err55</source>
        <translation>The arc's end is not on its circle: it lies farther than 0.02 mm (0.002 in under G20) from the circle through the start about the centre I, J, K; check the centre (relative to the start), the plane and the end</translation>
    </message>
    <message>
        <source>err49</source>
        <translation>Program number O%1 belongs to the system library, whose program would run in its place: renumber the program</translation>
    </message>
    <message>
        <source>err48</source>
        <translation>The program file is not the one previewed (changed, cut or replaced): the run was refused or stopped there; preview it again</translation>
    </message>
    <message>
        <source>Some data files could not be used as they are:</source>
        <translation>Some data files could not be used as they are:</translation>
    </message>
    <message>
        <source>%1, line %2: value out of range, the default is used.</source>
        <translation>%1, line %2: value out of range, the default is used.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: it is left as it is, and the position is not saved until the next start.</source>
        <translation>%1 is not a regular file: it is left as it is, and the position is not saved until the next start.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: the defaults are used.</source>
        <translation>%1 is not a regular file: the defaults are used.</translation>
    </message>
    <message>
        <source>%1 cannot be read: it is left as it is, and the position is not saved until the next start.</source>
        <translation>%1 cannot be read: it is left as it is, and the position is not saved until the next start.</translation>
    </message>
    <message>
        <source>%1 cannot be read: it is left as it is, the defaults are used, and nothing is saved to it until the next start.</source>
        <translation>%1 cannot be read: it is left as it is, the defaults are used, and nothing is saved to it until the next start.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: it is left as it is, the defaults are used, and nothing is saved to it until the next start.</source>
        <translation>%1 is not a regular file: it is left as it is, the defaults are used, and nothing is saved to it until the next start.</translation>
    </message>
    <message>
        <source>%1 cannot be read: the defaults are used.</source>
        <translation>%1 cannot be read: the defaults are used.</translation>
    </message>
    <message>
        <source>Some values are out of range and were not applied:</source>
        <translation>Some values are out of range and were not applied:</translation>
    </message>
    <message>
        <source>%1, line %2: value out of range, not applied; the previous value is kept.</source>
        <translation>%1, line %2: value out of range, not applied; the previous value is kept.</translation>
    </message>
    <message>
        <source>Linux Tarnex</source>
        <translation>Linux Tarnex</translation>
    </message>
    <message>
        <source>downloadsetting</source>
        <translation>Apply settings</translation>
    </message>
    <message>
        <source>setting</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>open...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>preview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>system signal setting</source>
        <translation>System signals</translation>
    </message>
    <message>
        <source>Gra Valid</source>
        <translation>Tool gauge present</translation>
    </message>
    <message>
        <source>Gra Setting</source>
        <translation>Tool gauge</translation>
    </message>
    <message>
        <source>Gra height:</source>
        <translation>Gauge height:</translation>
    </message>
    <message>
        <source>Gra x Position:</source>
        <translation>Gauge X position:</translation>
    </message>
    <message>
        <source>Gra y Position:</source>
        <translation>Gauge Y position:</translation>
    </message>
    <message>
        <source>Gra Z UP:</source>
        <translation>Gauge Z lift:</translation>
    </message>
    <message>
        <source>Gra Speed:</source>
        <translation>Gauge speed:</translation>
    </message>
    <message>
        <source>float Gra</source>
        <translation>Floating gauge</translation>
    </message>
    <message>
        <source>x zero signal polarity</source>
        <translation>X reference switch polarity</translation>
    </message>
    <message>
        <source>y zero signal polarity</source>
        <translation>Y reference switch polarity</translation>
    </message>
    <message>
        <source>z zero signal polarity</source>
        <translation>Z reference switch polarity</translation>
    </message>
    <message>
        <source>gra signal polarity</source>
        <translation>Gauge signal polarity</translation>
    </message>
    <message>
        <source>psen signal polarity</source>
        <translation>Probe sensor polarity</translation>
    </message>
    <message>
        <source>positive</source>
        <translation>Positive</translation>
    </message>
    <message>
        <source>negative</source>
        <translation>Negative</translation>
    </message>
    <message>
        <source>mainAxis Ctrl Signal Valid</source>
        <translation>Spindle control signal used</translation>
    </message>
    <message>
        <source>Change Gra Valid:</source>
        <translation>Gauge change signal used</translation>
    </message>
    <message>
        <source>Machine Zero Valid</source>
        <translation>Reference switches present</translation>
    </message>
    <message>
        <source>cooling Signal Valid</source>
        <translation>Coolant signal used</translation>
    </message>
    <message>
        <source>MainAxis Start Time:</source>
        <translation>Spindle start time:</translation>
    </message>
    <message>
        <source>Default process V:</source>
        <translation>Default feed:</translation>
    </message>
    <message>
        <source>Process Max v:</source>
        <translation>Maximum feed:</translation>
    </message>
    <message>
        <source>G0 velocity:</source>
        <translation>Rapid speed:</translation>
    </message>
    <message>
        <source>Polyline Acc:</source>
        <translation>Corner acceleration:</translation>
    </message>
    <message>
        <source>Steps per:</source>
        <translation>Step pulse width:</translation>
    </message>
    <message>
        <source>Dir pulse:</source>
        <translation>Direction set-up time:</translation>
    </message>
    <message>
        <source>Z UP velocity:</source>
        <translation>Z up speed:</translation>
    </message>
    <message>
        <source>Z Down velocity:</source>
        <translation>Z down speed:</translation>
    </message>
    <message>
        <source>Dda:</source>
        <translation>Jerk:</translation>
    </message>
    <message>
        <source>return Zero Z:</source>
        <translation>Safe Z height:</translation>
    </message>
    <message>
        <source>updown style</source>
        <translation>Ramp shape</translation>
    </message>
    <message>
        <source>T updown</source>
        <translation>Trapezoidal ramp</translation>
    </message>
    <message>
        <source>S updown</source>
        <translation>S-curve ramp</translation>
    </message>
    <message>
        <source>outtype</source>
        <translation>Output type</translation>
    </message>
    <message>
        <source>pluse/dir</source>
        <translation>Pulse/direction</translation>
    </message>
    <message>
        <source>cw/ccw</source>
        <translation>CW/CCW</translation>
    </message>
    <message>
        <source>Step pulse:</source>
        <translation>Steps per mm:</translation>
    </message>
    <message>
        <source>Movement velocity:</source>
        <translation>Maximum speed:</translation>
    </message>
    <message>
        <source>Manul hight velocit:</source>
        <translation>Jog high speed:</translation>
    </message>
    <message>
        <source>Manul low v:</source>
        <translation>Jog low speed:</translation>
    </message>
    <message>
        <source>Return zero velocity:</source>
        <translation>Homing speed:</translation>
    </message>
    <message>
        <source>Acc:</source>
        <translation>Acceleration:</translation>
    </message>
    <message>
        <source>Toggle velocity:</source>
        <translation>Start speed:</translation>
    </message>
    <message>
        <source>Moter Polarity:</source>
        <translation>Motor direction</translation>
    </message>
    <message>
        <source>Return zero dir</source>
        <translation>Homing direction</translation>
    </message>
    <message>
        <source>share X Axis updown list</source>
        <translation>Use the X axis ramp for all axes</translation>
    </message>
    <message>
        <source>share Y Axis updown list</source>
        <translation>Use the Y axis ramp for all axes</translation>
    </message>
    <message>
        <source>share Z Axis updown list</source>
        <translation>Use the Z axis ramp for all axes</translation>
    </message>
    <message>
        <source>share A Axis updown list</source>
        <translation>Use the A axis ramp for all axes</translation>
    </message>
    <message>
        <source>diaokeji xinghao:</source>
        <translation>Machine model:</translation>
    </message>
    <message>
        <source>select curve produce</source>
        <translation>Select the machine model</translation>
    </message>
    <message>
        <source>mainaxis s</source>
        <translation>Spindle stop</translation>
    </message>
    <message>
        <source>mainaxis z</source>
        <translation>Spindle CW</translation>
    </message>
    <message>
        <source>mainaxis f</source>
        <translation>Spindle CCW</translation>
    </message>
    <message>
        <source>flood off</source>
        <translation>Coolant off</translation>
    </message>
    <message>
        <source>limitvalid</source>
        <translation>Limits on</translation>
    </message>
    <message>
        <source>limitInvalid</source>
        <translation>Limits off</translation>
    </message>
    <message>
        <source>machunlock</source>
        <translation>Machine unlocked</translation>
    </message>
    <message>
        <source>machlock</source>
        <translation>Machine locked</translation>
    </message>
    <message>
        <source>zunlock</source>
        <translation>Z unlocked</translation>
    </message>
    <message>
        <source>zlock</source>
        <translation>Z locked</translation>
    </message>
    <message>
        <source>TO Knife</source>
        <translation>Tool setting</translation>
    </message>
    <message>
        <source>hand ctrl panle:</source>
        <translation>Jog</translation>
    </message>
    <message>
        <source>hd</source>
        <translation>Hand wheel</translation>
    </message>
    <message>
        <source>G1 speed adjust:</source>
        <translation>Feed override:</translation>
    </message>
    <message>
        <source>G0 speed adjust:</source>
        <translation>Rapid override:</translation>
    </message>
    <message>
        <source>curve panle:</source>
        <translation>Program run</translation>
    </message>
    <message>
        <source>Procss Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>single blk </source>
        <translation>Single block</translation>
    </message>
    <message>
        <source>null run</source>
        <translation>Dry run</translation>
    </message>
    <message>
        <source>line:</source>
        <translation>Start line:</translation>
    </message>
    <message>
        <source>rewind</source>
        <translation>Rewind</translation>
    </message>
    <message>
        <source>Suddenly Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Return Zero </source>
        <translation>Go to work zero</translation>
    </message>
    <message>
        <source>Return Work X</source>
        <translation>Work zero X</translation>
    </message>
    <message>
        <source>Return Work Y</source>
        <translation>Work zero Y</translation>
    </message>
    <message>
        <source>Return Work Z</source>
        <translation>Work zero Z</translation>
    </message>
    <message>
        <source>Dire Find Zero</source>
        <translation>Home all axes</translation>
    </message>
    <message>
        <source>Return Posi X</source>
        <translation>Home X</translation>
    </message>
    <message>
        <source>Return Posi Y</source>
        <translation>Home Y</translation>
    </message>
    <message>
        <source>Return Posi Z</source>
        <translation>Home Z</translation>
    </message>
    <message>
        <source>Set Work Zero</source>
        <translation>Set work zero</translation>
    </message>
    <message>
        <source>Set Mach Zero</source>
        <translation>Set machine zero</translation>
    </message>
    <message>
        <source>hd speed adjust:</source>
        <translation>Hand wheel ratio:</translation>
    </message>
    <message>
        <source>hd axis select:</source>
        <translation>Hand wheel axis:</translation>
    </message>
    <message>
        <source>Curve Track Tab</source>
        <translation>Tool path</translation>
    </message>
    <message>
        <source>valid Z:</source>
        <translation>Cutting Z:</translation>
    </message>
    <message>
        <source>trackmult:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>full show</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>scale show</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>paint track</source>
        <translation>Draw path</translation>
    </message>
    <message>
        <source>rotate angle</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>paint style</source>
        <translation>Drawing style</translation>
    </message>
    <message>
        <source>putong style</source>
        <translation>Plain</translation>
    </message>
    <message>
        <source>diaoxiang Style</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>display</source>
        <translation>Coordinates shown</translation>
    </message>
    <message>
        <source>track show style</source>
        <translation>Path view</translation>
    </message>
    <message>
        <source>show style 1</source>
        <translation>View 1</translation>
    </message>
    <message>
        <source>show style 2</source>
        <translation>View 2</translation>
    </message>
    <message>
        <source>show style 3</source>
        <translation>View 3</translation>
    </message>
    <message>
        <source>track show speed</source>
        <translation>Drawing speed</translation>
    </message>
    <message>
        <source>speed1</source>
        <translation>Speed 1</translation>
    </message>
    <message>
        <source>speed2</source>
        <translation>Speed 2</translation>
    </message>
    <message>
        <source>speed3</source>
        <translation>Speed 3</translation>
    </message>
    <message>
        <source>speed4</source>
        <translation>Speed 4</translation>
    </message>
    <message>
        <source>coordinate</source>
        <translation>Coordinates</translation>
    </message>
    <message>
        <source>radio setting</source>
        <translation>Work coordinate systems</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Workspace limit</source>
        <translation>Soft limits</translation>
    </message>
    <message>
        <source>SetWorkLimit</source>
        <translation>Set limits</translation>
    </message>
    <message>
        <source>depend curve file msg</source>
        <translation>Limit to the program extents</translation>
    </message>
    <message>
        <source>modifycoordinatesetting</source>
        <translation>Save coordinates</translation>
    </message>
    <message>
        <source>Curve Break Point</source>
        <translation>Break points</translation>
    </message>
    <message>
        <source>Curve Break</source>
        <translation>Resume from break point</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>move Break</source>
        <translation>Move to break point</translation>
    </message>
    <message>
        <source>local to</source>
        <translation>Show in program</translation>
    </message>
    <message>
        <source>high level func</source>
        <translation>Canned jobs</translation>
    </message>
    <message>
        <source>rect miller</source>
        <translation>Rectangular pocket</translation>
    </message>
    <message>
        <source>circular miller</source>
        <translation>Circular pocket</translation>
    </message>
    <message>
        <source>hole</source>
        <translation>Hole</translation>
    </message>
    <message>
        <source>vertical miller</source>
        <translation>Vertical passes</translation>
    </message>
    <message>
        <source>horizontal miller</source>
        <translation>Horizontal passes</translation>
    </message>
    <message>
        <source>width:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>height:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>cutter space:</source>
        <translation>Step-over:</translation>
    </message>
    <message>
        <source>cutter diameter:</source>
        <translation>Cutter diameter:</translation>
    </message>
    <message>
        <source>curve depth:</source>
        <translation>Cut depth:</translation>
    </message>
    <message>
        <source>circular radius:</source>
        <translation>Pocket radius:</translation>
    </message>
    <message>
        <source>hole depth:</source>
        <translation>Hole depth:</translation>
    </message>
    <message>
        <source>hole diameter:</source>
        <translation>Hole diameter:</translation>
    </message>
    <message>
        <source>per depth:</source>
        <translation>Depth per pass:</translation>
    </message>
    <message>
        <source>launching</source>
        <translation>Launch</translation>
    </message>
    <message>
        <source>only read</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>loadsyslib</source>
        <translation>Load system library</translation>
    </message>
    <message>
        <source>parse list</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>curveFileMessage</source>
        <translation>Program extents</translation>
    </message>
    <message>
        <source>File x+:</source>
        <translation>X max:</translation>
    </message>
    <message>
        <source>File x-:</source>
        <translation>X min:</translation>
    </message>
    <message>
        <source>File y+:</source>
        <translation>Y max:</translation>
    </message>
    <message>
        <source>File y-:</source>
        <translation>Y min:</translation>
    </message>
    <message>
        <source>File z+:</source>
        <translation>Z max:</translation>
    </message>
    <message>
        <source>File z-:</source>
        <translation>Z min:</translation>
    </message>
    <message>
        <source>curve Time:</source>
        <translation>Running time:</translation>
    </message>
    <message>
        <source>daxis :</source>
        <translation>Margin XY:</translation>
    </message>
    <message>
        <source>G Code Sel</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>gCode local</source>
        <translation>Go to program</translation>
    </message>
    <message>
        <source>us</source>
        <translation>µs</translation>
    </message>
    <message>
        <source>mm/s2</source>
        <translation>mm/s²</translation>
    </message>
    <message>
        <source>mm/s3</source>
        <translation>mm/s³</translation>
    </message>
    <message>
        <source>p/mm</source>
        <translation>steps/mm</translation>
    </message>
    <message>
        <source>tarnex_fpga device already opend.
</source>
        <translation>The controller is in use by a running job.
</translation>
    </message>
    <message>
        <source>download updown error!
please suddenlyStop.
 if error,lianxi changjia
</source>
        <translation>Downloading the acceleration table failed!
Please press Suddenly Stop.
If the error persists, contact the manufacturer.
</translation>
    </message>
    <message>
        <source>updown size too big!(%1)
please adjust moter param.
</source>
        <translation>The acceleration table is too big (%1 words)!
Please adjust the motor parameters.
</translation>
    </message>
    <message>
        <source>file no parse!limit op cancel
</source>
        <translation>The program has not been previewed: the limits were not changed.
</translation>
    </message>
    <message>
        <source>cnc fei zhenchang jiesu!
juxu zairu weizhi xinxi?</source>
        <translation>The program did not end normally!
Load the saved machine position?</translation>
    </message>
    <message>
        <source>File Changed,
Are you save?</source>
        <translation>The program has changed.
Save it?</translation>
    </message>
    <message>
        <source>at big size mode file no be change,save</source>
        <translation>A large program is open read-only: it cannot be changed or saved.</translation>
    </message>
    <message>
        <source>file not saved:</source>
        <translation>The file was not saved:</translation>
    </message>
    <message>
        <source>file too big,into big size mode</source>
        <translation>The file is very large: it opens read-only in large-program mode.</translation>
    </message>
    <message>
        <source>not found break file!
</source>
        <translation>Job file not found!
</translation>
    </message>
    <message>
        <source>no record</source>
        <translation>No record</translation>
    </message>
    <message>
        <source>line</source>
        <translation> line</translation>
    </message>
    <message>
        <source>file no pipei</source>
        <translation>(the program file has changed)</translation>
    </message>
    <message>
        <source>G%1 X%2 Y%3 Z%4</source>
        <translation>G%1 X%2 Y%3 Z%4</translation>
    </message>
    <message>
        <source>break point in work coordinates G%1: X %2, Y %3, Z %4 mm</source>
        <translation>Break point in work coordinates (G%1): X %2 mm, Y %3 mm, Z %4 mm</translation>
    </message>
    <message>
        <source>file length no pipei
</source>
        <translation>The program file has changed since the break point was recorded; it cannot be resumed.
</translation>
    </message>
    <message>
        <source>break record damaged</source>
        <translation>Damaged break record: it cannot be used</translation>
    </message>
    <message>
        <source>job finished</source>
        <translation>job finished</translation>
    </message>
    <message>
        <source>the job of this break point ran to its end: nothing is left to resume</source>
        <translation>The job of this break point ran to its end: there is nothing left to resume.</translation>
    </message>
    <message>
        <source>duidao fangshi xuanzhe
</source>
        <translation>Choose the tool-setting method:
</translation>
    </message>
    <message>
        <source>one duidao</source>
        <translation>Measure the gauge</translation>
    </message>
    <message>
        <source>tow duidao</source>
        <translation>Set Z zero on the gauge</translation>
    </message>
    <message>
        <source>shi fuo gen xin dui dao xin xi?
</source>
        <translation>Shift the stored Z references (break points, work offsets) with the new Z zero?
</translation>
    </message>
    <message>
        <source>start to one times knife...</source>
        <translation>Measuring the gauge height...</translation>
    </message>
    <message>
        <source>start to tow times knife...</source>
        <translation>Setting the Z zero on the gauge...</translation>
    </message>
    <message>
        <source>move to knife position,wait...</source>
        <translation>Moving to the gauge, please wait...</translation>
    </message>
    <message>
        <source>run to knife op...wait</source>
        <translation>Probing the gauge, please wait...</translation>
    </message>
    <message>
        <source>found knife signal.</source>
        <translation>Gauge signal found.</translation>
    </message>
    <message>
        <source>adjust Z zero,kinfe end</source>
        <translation>Z zero set; tool setting finished.</translation>
    </message>
    <message>
        <source>jilu duidaokuai houdu,kinfe end</source>
        <translation>Gauge height recorded; tool setting finished.</translation>
    </message>
    <message>
        <source>knife op stopped</source>
        <translation>Tool setting stopped.</translation>
    </message>
    <message>
        <source>limit switch: knife op stopped</source>
        <translation>A limit switch stopped tool setting; nothing was probed.</translation>
    </message>
    <message>
        <source>paint before please parse file!
</source>
        <translation>Preview the program before drawing its path.
</translation>
    </message>
    <message>
        <source>remaining %1  %2%  finish %3</source>
        <translation>Remaining %1, %2% done, finish at %3</translation>
    </message>
    <message>
        <source>preview: no program file loaded!
</source>
        <translation>No program is loaded: open a program file before the preview.
</translation>
    </message>
    <message>
        <source>dry run: every move at the highest feed, at full depth</source>
        <translation>Dry run: every move runs at the highest feed and at its full depth - the tool cuts.</translation>
    </message>
    <message>
        <source>Preview1 found %1 error!</source>
        <translation>Preview, first pass: errors found: %1</translation>
    </message>
    <message>
        <source>Preview2 found %1 error!</source>
        <translation>Preview, second pass: errors found: %1</translation>
    </message>
    <message>
        <source>spindle and coolant: refused while a job runs or the machine moves!
</source>
        <translation>The spindle and coolant buttons wait until no job runs or is paused and the machine stands.
</translation>
    </message>
    <message>
        <source>soft limit X+ reached</source>
        <translation>Stopped at the X+ soft limit (workspace limit).</translation>
    </message>
    <message>
        <source>soft limit X- reached</source>
        <translation>Stopped at the X- soft limit (workspace limit).</translation>
    </message>
    <message>
        <source>soft limit Y+ reached</source>
        <translation>Stopped at the Y+ soft limit (workspace limit).</translation>
    </message>
    <message>
        <source>soft limit Y- reached</source>
        <translation>Stopped at the Y- soft limit (workspace limit).</translation>
    </message>
    <message>
        <source>soft limit Z+ reached</source>
        <translation>Stopped at the Z+ soft limit (workspace limit).</translation>
    </message>
    <message>
        <source>soft limit Z- reached</source>
        <translation>Stopped at the Z- soft limit (workspace limit).</translation>
    </message>
    <message>
        <source>Unable to find tarnex_fpga device.
</source>
        <translation>The motion controller (/dev/tarnex_fpga) was not found: the machine cannot be moved.
</translation>
    </message>
    <message>
        <source>paint track: no X or Y range to draw!
</source>
        <translation>The path has no width or no height to draw: set the margin (daxis) above 0.
</translation>
    </message>
    <message>
        <source>paint track...</source>
        <translation>Drawing the path...</translation>
    </message>
    <message>
        <source>qishihan bu wei 0
shifuo jingxin bujiagong?
</source>
        <translation>The start line is not the first line.
Start the job from that line?
</translation>
    </message>
    <message>
        <source>current point not is origin!
start at current?</source>
        <translation>The tool is not at the work origin.
Start the program where the tool is?</translation>
    </message>
    <message>
        <source>current point not is break origin!
start to break point?</source>
        <translation>The tool is not at the break point.
Move to the break point first?</translation>
    </message>
    <message>
        <source>curve origin select</source>
        <translation>Program origin</translation>
    </message>
    <message>
        <source>limit check error!
please reset limit size.
</source>
        <translation>The program leaves the soft limits.
Please adjust the limits.
</translation>
    </message>
    <message>
        <source>curve process...</source>
        <translation>Running the program...</translation>
    </message>
    <message>
        <source>system suddenly!</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>limit protected!
</source>
        <translation>Limit reached!
</translation>
    </message>
    <message>
        <source>record pause position</source>
        <translation>Pause position recorded</translation>
    </message>
    <message>
        <source>ncstep error!</source>
        <translation>The controller reported a record count error!</translation>
    </message>
    <message>
        <source>A data file could not be saved:</source>
        <translation>A data file could not be saved:</translation>
    </message>
    <message>
        <source>break point outside the soft limits</source>
        <translation>The break point lies outside the soft limits: the tool does not go there</translation>
    </message>
    <message>
        <source>break step outside its segment</source>
        <translation>The resume point does not lie inside its segment: the run was stopped before its first record</translation>
    </message>
    <message>
        <source>program file changed</source>
        <translation>The program file changed during the run (rewritten, cut or replaced): the run was stopped</translation>
    </message>
    <message>
        <source>ncstep&gt;bkncstep</source>
        <translation>An implausible record count of the controller was ignored</translation>
    </message>
    <message>
        <source>curve end!</source>
        <translation>Program finished.</translation>
    </message>
    <message>
        <source>controller write failed</source>
        <translation>Writing to the controller failed: the run was stopped.</translation>
    </message>
    <message>
        <source>limit alarm: %1 limit switch pressed</source>
        <translation>Limit alarm: the %1 limit switch is pressed.</translation>
    </message>
    <message>
        <source>limit alarm: %1 limit switch released, waiting for confirmation</source>
        <translation>Limit alarm: the %1 limit switch is released; confirm to end the alarm.</translation>
    </message>
    <message>
        <source>limit alarm: %1 limit switch pressed.
only a jog away from it is possible.
</source>
        <translation>Limit alarm: the %1 limit switch is pressed.
Only a jog away from it is possible.
</translation>
    </message>
    <message>
        <source>the %1 limit switch is released.
end the limit alarm?</source>
        <translation>The %1 limit switch is released.
End the limit alarm?</translation>
    </message>
    <message>
        <source>the last run is still stopping, the start follows</source>
        <translation>The last run is still stopping; the start follows as soon as it has ended.</translation>
    </message>
    <message>
        <source>the last run is still stopping; start again in a moment</source>
        <translation>The last run is still stopping; start again in a moment.</translation>
    </message>
    <message>
        <source>limit alarm ended</source>
        <translation>Limit alarm ended.</translation>
    </message>
</context>
<context>
    <name>TrackPaint</name>
    <message>
        <source>paint track pause.</source>
        <translation>Drawing paused: choose a speed to go on.</translation>
    </message>
    <message>
        <source>paint track end!</source>
        <translation>Path drawn.</translation>
    </message>
    <message>
        <source>remaining %1  %2%  finish %3</source>
        <translation>Remaining %1, %2% done, finish at %3</translation>
    </message>
    <message>
        <source>WORK(G%d):</source>
        <translation>WORK (G%d):</translation>
    </message>
    <message>
        <source>MACHINE:</source>
        <translation>MACHINE:</translation>
    </message>
    <message>
        <source>frequency:%.3f(KHz)</source>
        <translation>Frequency: %.3f kHz</translation>
    </message>
    <message>
        <source>Speed:%d(mm/min)</source>
        <translation>Speed: %d mm/min</translation>
    </message>
    <message>
        <source>trackmult too large: zoom limited to %1</source>
        <translation>The zoom is limited to %1 times: a larger picture would not fit in memory.</translation>
    </message>
</context>
<context>
    <name>tarnex::files::FileView</name>
    <message>
        <source>open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>New G Code File</source>
        <translation>New G-code file</translation>
    </message>
    <message>
        <source>Nc File creation failed!</source>
        <translation>The new G-code file could not be created!</translation>
    </message>
</context>
<context>
    <name>tarnex::files::FileBrowser</name>
    <message>
        <source>New folder</source>
        <translation>New file</translation>
    </message>
    <message>
        <source>Creates a new folder</source>
        <translation>Creates a new empty G-code file and names it</translation>
    </message>
    <message>
        <source>close filebrowser</source>
        <translation>Closes the file browser</translation>
    </message>
    <message>
        <source>Paste the contents of the last copy or cut operation</source>
        <translation>Pastes the last copied item into this folder</translation>
    </message>
</context>
</TS>
