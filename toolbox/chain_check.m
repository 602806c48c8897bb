% CHAIN_CHECK  Refuse a malformed chain struct with a message that names the field.
%
%   N = chain_check(chain)
%   N = chain_check(chain, caller)
%   N = chain_check(chain, caller, position, usage)
%
% Returns chain.bodyCount when chain is a scalar struct with every field of
% a chain (see chain_build for their meanings) at its size:
%
%   bodyCount                  1 x 1, a whole number N >= 1
%   contactStrength, contactWidth                       1 x 1 each
%   axisA, axisB, axisC, distalOffset, proximalOffset,
%   contactSiteA, contactSiteB                          3 x N each
%   bodyPose                                            7 x N
%   restAngleA, restAngleB, restAngleC                  1 x N-1 each
%   anchorTarget                                        3 x 1
%   clampDirections                                     3 x 2
%
% Other fields are allowed and ignored.  Otherwise it raises an error
% (identifier chain:badChain) that starts with caller (default
% 'chain_check'), for example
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
function N = chain_check(chain, caller, position, usage)
  % Fast path: every field read once into a cell, then three size vectors
  % compared at once.  A missing field or a non-struct raises inside try.
  try
    C = {chain.bodyCount, chain.contactStrength, chain.contactWidth, chain.axisA, chain.axisB, ...
         chain.axisC, chain.distalOffset, chain.proximalOffset, chain.contactSiteA, ...
         chain.contactSiteB, chain.bodyPose, chain.restAngleA, chain.restAngleB, ...
         chain.restAngleC, chain.anchorTarget, chain.clampDirections};
    N = chain.bodyCount;
    if (all(cellfun('size', C, 1) == [1 1 1 3 3 3 3 3 3 3 7 1 1 1 3 3]) ...
        && all(cellfun('size', C, 2) == [1 1 1 N N N N N N N N N-1 N-1 N-1 1 2]) ...
        && all(cellfun('ndims', C) == 2) && N >= 1 && N == fix(N))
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
  N = refuse(chain, caller, position, usage);
end

% The slow path: find the first fault and name it.
function N = refuse(chain, caller, position, usage)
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

  names = {'bodyCount', 'contactStrength', 'contactWidth', 'axisA', 'axisB', 'axisC', ...
           'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose', ...
           'restAngleA', 'restAngleB', 'restAngleC', 'anchorTarget', 'clampDirections'};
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

  bodyArrays = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', ...
                'contactSiteA', 'contactSiteB', 'bodyPose'};
  % Every body array agreeing on another count: bodyCount is the odd one out.
  columns = zeros(1, numel(bodyArrays));
  rowsOk = true;
  for k = 1:numel(bodyArrays)
    a = chain.(bodyArrays{k});
    columns(k) = size(a, 2);
    rowsOk = rowsOk && ndims(a) == 2 && size(a, 1) == 3 + 4 * strcmp(bodyArrays{k}, 'bodyPose');
  end
  if (rowsOk && all(columns == columns(1)) && columns(1) ~= N)
    fail(caller, 'chain.bodyCount is %d, but the body arrays (axisA ... bodyPose) have %d columns', ...
         N, columns(1));
  end

  expected = {'contactStrength', 1, 1, '(a scalar)'; 'contactWidth', 1, 1, '(a scalar)'};
  for k = 1:numel(bodyArrays)
    rows = 3 + 4 * strcmp(bodyArrays{k}, 'bodyPose');
    expected(end+1, :) = {bodyArrays{k}, rows, N, sprintf('(%d x bodyCount)', rows)};
  end
  expected = [expected;
              {'restAngleA', 1, N - 1, '(1 x bodyCount-1)'; 'restAngleB', 1, N - 1, '(1 x bodyCount-1)';
               'restAngleC', 1, N - 1, '(1 x bodyCount-1)'; 'anchorTarget', 3, 1, '(a column)';
               'clampDirections', 3, 2, '(columns g0, g1)'}];
  for k = 1:size(expected, 1)
    a = chain.(expected{k, 1});
    if (ndims(a) ~= 2 || size(a, 1) ~= expected{k, 2} || size(a, 2) ~= expected{k, 3})
      fail(caller, 'chain.%s must be %d x %d %s, got %s', expected{k, 1}, expected{k, 2}, ...
           expected{k, 3}, expected{k, 4}, size_text(a));
    end
  end
  % Not reached: the fast path accepts every chain that passes the tests above.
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
