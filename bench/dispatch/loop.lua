-- The dispatch benchmark's loop: integer arithmetic, a global and a local,
-- a compare and a jump per iteration. Prints the seconds it took.
local n = tonumber(arg[1]) or 1000000
sum = 0
local t0 = os.clock()
local i = 0
while i < n do
  sum = (sum + i * 3) & 0xFFFFFFFF
  i = i + 1
end
print(os.clock() - t0)
