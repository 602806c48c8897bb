% CHAIN_CHECK  Refuse a malformed chain struct with a message that names the field.
%
%   N = chain_check(chain)
%   N = chain_check(chain, caller)
%   N = chain_check(chain, caller, position, usage)
%   [N, values] = chain_check(...)
%
% Returns chain.bodyCount (as a double) when chain is a scalar struct with
% every field of a chain at its size (help chain_build lists the fields,
% their sizes and meanings, in the order quenmir takes them).
%
% values holds the chain's fields in that order, a 1 x 16 cell (the
% arrays themselves, not copies).  Other fields are allowed and ignored.
% Otherwise it raises an error (identifier chain:badChain) that starts with
% caller (default 'chain_check'), for example
%
%   chain_constraints: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3
%
% position says which argument the chain is ('first' by default) and usage
% (optional) shows the right call, both for the message given when the
% argument is no chain at all:
%
%   apply_chain_step: the first argument must be a chain struct (see
%   chain_build), got a 30 x 1 double; call apply_chain_step(chain, dq)
%
% Only sizes are tested, so the check costs the same at every N and copies
% no array; the classes of the arrays are left to quenmir, which refuses
% anything but real doubles.  Every toolbox function that takes a chain
% calls it first.
function [N, values] = chain_check(chain, caller, position, usage)
  schema = chain_fields();
  % Fast path: every field read once into a cell (in one piece when the
  % chain has exactly the fields of chain_build, in its order), then the
  % size vectors compared at once.  A missing field or a non-struct raises
  % inside try.
  try
    names = fieldnames(chain).';
    if (numel(names) == numel(schema.names) && all(strcmp(names, schema.names)))
      values = struct2cell(chain).';
    else
      values = cell(1, numel(schema.names));
      for k = 1:numel(values)
        values{k} = chain.(schema.names{k});
      end
    end
    N = chain.bodyCount;
    if (numel(chain) == 1 && isnumeric(N) && isreal(N) && all(cellfun('size', values, 1) == schema.rows) ...
        && all(cellfun('size', values, 2) == schema.perBody * N + schema.extra) ...
        && all(cellfun('ndims', values) == 2) && N >= 1 && N == fix(N))
      N = double(N);
      return;
    end
  catch
  end
  if (nargin < 2 || isempty(caller))
    caller = 'chain_check';
  end
  if (nargin < 3 || isempty(position))
    position = 'first';
  end
  if (nargin < 4)
    usage = '';
  end
  N = refuse(chain, schema, caller, position, usage);
end

% The slow path: find the first fault and name it.
function N = refuse(chain, schema, caller, position, usage)
  if (~isstruct(chain) || numel(chain) ~= 1)
    hint = '';
    if (~isempty(usage))
      hint = ['; call ', usage];
    end
    if (isstruct(chain))
      got = sprintf('a %s struct array', size_text(chain));
    else
      got = ['a ', describe(chain)];
    end
    fail(caller, 'the %s argument must be a chain struct (see chain_build), got %s%s', ...
         position, got, hint);
  end

  names = schema.names;
  present = isfield(chain, names);
  if (~all(present))
    missing = names(~present);
    text = sprintf('chain has no field %s', strjoin(missing, ', '));
    have = fieldnames(chain);
    for k = 1:numel(missing)
      near = have(strcmpi(have, missing{k}));
      if (~isempty(near))
        text = sprintf('%s (it has %s: field names are case-sensitive)', text, near{1});
      end
    end
    fail(caller, '%s; see chain_build for the fields of a chain', text);
  end

  N = chain.bodyCount;
  if (~isnumeric(N) || numel(N) ~= 1 || ~isreal(N) || ~(N >= 1) || N ~= fix(N))
    fail(caller, 'chain.bodyCount must be a whole number of at least 1, got %s', value_text(N));
  end
  N = double(N);

  % Every body array agreeing on another count: bodyCount is the odd one out.
  body = find(schema.perBody == 1 & schema.extra == 0);
  columns = zeros(size(body));
  rowsOk = true;
  for k = 1:numel(body)
    a = chain.(names{body(k)});
    columns(k) = size(a, 2);
    rowsOk = rowsOk && ndims(a) == 2 && size(a, 1) == schema.rows(body(k));
  end
  if (rowsOk && all(columns == columns(1)) && columns(1) ~= N)
    fail(caller, 'chain.bodyCount is %d, but the body arrays (%s ... %s) have %d columns', ...
         N, names{body(1)}, names{body(end)}, columns(1));
  end

  for k = 2:numel(names)
    a = chain.(names{k});
    rows = schema.rows(k);
    cols = schema.perBody(k) * N + schema.extra(k);
    if (ndims(a) ~= 2 || size(a, 1) ~= rows || size(a, 2) ~= cols)
      fail(caller, 'chain.%s must be %d x %d%s, got %s', names{k}, rows, cols, ...
           size_hint(schema, k), size_text(a));
    end
  end
  % Not reached: the fast path accepts every chain that passes the tests above.
end

% ' (3 x bodyCount)' for a size that grows with N, ' (a scalar)' or
% ' (a column)' for a fixed one, nothing for another.
function text = size_hint(schema, k)
  if (schema.perBody(k) ~= 0)
    text = [' (', strrep(schema.sizes{k}, 'N', 'bodyCount'), ')'];
  elseif (schema.rows(k) == 1 && schema.extra(k) == 1)
    text = ' (a scalar)';
  elseif (schema.extra(k) == 1)
    text = ' (a column)';
  else
    text = '';
  end
end

function fail(caller, varargin)
  error('chain:badChain', '%s: %s', caller, sprintf(varargin{:}));
end

function text = size_text(a)
  text = strjoin(arrayfun(@(n) sprintf('%d', n), size(a), 'UniformOutput', false), ' x ');
end

function text = describe(a)
  text = sprintf('%s %s', size_text(a), class(a));
  if (issparse(a))
    text = sprintf('%s sparse %s', size_text(a), class(a));
  end
end

function text = value_text(v)
  if (isnumeric(v) && numel(v) == 1)
    text = num2str(v);
  else
    text = ['a ', describe(v)];
  end
end
