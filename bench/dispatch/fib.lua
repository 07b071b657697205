-- The dispatch benchmark's calls: recursive fib(25). Prints the seconds it took.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local n = tonumber(arg[1]) or 25
local t0 = os.clock()
local r = fib(n)
print(os.clock() - t0)
assert(r == 75025 or n ~= 25)
